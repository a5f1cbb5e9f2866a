#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include "ui/audio/DecoderWorker.h"

namespace ui {

class AudioCapture;
class DecoderThread;

// Listens to the receiver's audio on a sound input and decodes the beacon
// as it comes: each finished transmission arrives as a line led by the UTC
// "HH:MM " of its start. On request the audio is recorded as well.
class Listener : public QObject {
  Q_OBJECT
 public:
  explicit Listener(QObject* parent = nullptr);
  ~Listener() override;

  // Starts on the input `deviceId` (the system's default when empty). False,
  // with `error` set, when the input cannot be opened.
  bool start(const QByteArray& deviceId, QString* error);
  // Stops; the lines still in the decoder and the recording are finished.
  void stop();
  bool isListening() const;
  QString deviceName() const;

  // Writes what is heard to `path` (FLAC) from now on.
  void startRecording(const QString& path);
  void stopRecording();
  bool isRecording() const { return !recordingPath_.isEmpty(); }
  const QString& recordingPath() const { return recordingPath_; }

  // Holds the decoder on `hz`, or lets it find the tone again.
  void holdTone(double hz);
  void releaseTone();

 signals:
  // One decoded line, ended by a line feed, and when its transmission began.
  void line(const QString& line, const QDateTime& start);
  void report(const ui::DecoderReport& report);
  // Listening stopped by itself: the input went away or failed.
  void stopped(const QString& reason);
  void recordingFailed(const QString& reason);

 private:
  void onReport(const DecoderReport& report);

  AudioCapture* capture_;
  DecoderThread* decoder_ = nullptr;
  QString recordingPath_;
};

}  // namespace ui
