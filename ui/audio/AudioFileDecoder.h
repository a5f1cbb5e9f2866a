#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "ui/audio/DecoderWorker.h"

namespace ui {

class DecoderThread;

// Decodes a recording (WAV, FLAC, OGG) on a worker thread. Each line is led
// by the UTC "HH:MM " of its start, counted from the recording's start: the
// file's modification time less its length, as kvlorb4-morse takes it.
class AudioFileDecoder : public QObject {
  Q_OBJECT
 public:
  explicit AudioFileDecoder(QObject* parent = nullptr);
  ~AudioFileDecoder() override;

  // The file names the decoder reads.
  static bool isAudioFile(const QString& path);
  static QString fileFilter();

  // Opens `path` and starts decoding it. False, with `error` set, when it
  // cannot be read.
  bool start(const QString& path, QString* error);
  // Stops soon; finished() follows with `cancelled` set.
  void cancel();
  bool isDecoding() const { return decoder_ != nullptr; }
  const QString& path() const { return path_; }

  void holdTone(double hz);
  void releaseTone();

 signals:
  void report(const ui::DecoderReport& report);
  // One decoded line, ended by a line feed, and when its transmission began.
  void line(const QString& line, const QDateTime& start);
  // The recording ends inside the line of `label` ("HH:MM"): its
  // unfinished value was left out.
  void lineCut(const QString& label);
  // The decode has ended after `lines` lines; `cancelled` when cancel()
  // stopped it (the lines decoded until then have come all the same).
  void finished(int lines, bool cancelled);

 private:
  DecoderThread* decoder_ = nullptr;
  QString path_;
  int lines_ = 0;
};

}  // namespace ui
