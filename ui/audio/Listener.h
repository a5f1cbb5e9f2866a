#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

#include "ui/audio/DecoderWorker.h"

namespace ui {

class AudioInput;
class DecoderThread;

// Listens to the receiver's audio and decodes the beacon as it comes: each
// finished transmission arrives as a line led by the UTC "HH:MM " of its
// start. On request the audio is recorded as well.
//
// The audio comes from an AudioInput: a source of the sound server, or any
// other kind of input given to start(). When the input goes away, listening
// either stops (stopped()) or, with setWaitForLostInput(true), waits for it:
// inputLost() at once, inputResumed() when it is back. The transmission in
// progress is decoded with what was heard; a recording goes on in the same
// file, the gap left out.
class Listener : public QObject {
  Q_OBJECT
 public:
  explicit Listener(QObject* parent = nullptr);
  ~Listener() override;

  // Starts on the sound server's source named `deviceId` (its default when
  // empty). False, with `error` set, when it cannot be opened.
  bool start(const QByteArray& deviceId, QString* error);
  // Starts on `input`, which the listener keeps until it stops.
  bool start(std::unique_ptr<AudioInput> input, QString* error);
  // Stops; the lines still in the decoder and the recording are finished.
  void stop();
  bool isListening() const;
  QString deviceName() const;

  void setWaitForLostInput(bool wait) { waitForLostInput_ = wait; }
  // Listening, but the input is away since lostAt().
  bool isWaiting() const { return waiting_; }
  const QDateTime& lostAt() const { return lostAt_; }

  // Writes what is heard to `path` (FLAC) from now on.
  void startRecording(const QString& path);
  void stopRecording();
  bool isRecording() const { return !recordingPath_.isEmpty(); }
  const QString& recordingPath() const { return recordingPath_; }
  // Why the last recording stopped by itself (a full disk); empty when it
  // did not, until the next startRecording().
  const QString& recordingFailure() const { return recordingFailure_; }

  // Holds the decoder on `hz`, or lets it find the tone again; kept for
  // the next start too.
  void holdTone(double hz);
  void releaseTone();
  double heldTone() const { return heldTone_; }

  // What the status line says about listening, e.g. "Listening to Monitor
  // of Null Output, recording to /x.flac" or "Waiting for Monitor of Null
  // Output, lost at 12:03:04 UTC: REASON"; empty when not listening.
  QString statusText() const;

 signals:
  // One decoded line, ended by a line feed, and when its transmission began.
  void line(const QString& line, const QDateTime& start);
  // The line of `label` ("HH:MM") was cut off by the input's end: its
  // unfinished value was left out.
  void lineCut(const QString& label);
  void report(const ui::DecoderReport& report);
  // Listening stopped by itself: the input went away or failed.
  void stopped(const QString& reason);
  void recordingFailed(const QString& reason);
  // The input went away at `at` (UTC); listening waits for it. Again, with
  // the same time, when the input says why anew.
  void inputLost(const QDateTime& at, const QString& reason);
  // The input is back after it was lost at `lostAt`.
  void inputResumed(const QDateTime& lostAt);
  // holdTone() or releaseTone() (0) changed the held tone: worth keeping.
  void heldToneChanged(double hz);

 private:
  void onReport(const DecoderReport& report);
  void onLost(const QString& reason);
  void onResumed();

  std::unique_ptr<AudioInput> input_;
  DecoderThread* decoder_ = nullptr;
  QString recordingPath_;
  QString recordingFailure_;
  double heldTone_ = 0.0;
  bool waitForLostInput_ = false;
  bool waiting_ = false;
  QDateTime lostAt_;
  QDateTime resumedAt_;  // the end of the last gap
  QString lostReason_;
};

}  // namespace ui
