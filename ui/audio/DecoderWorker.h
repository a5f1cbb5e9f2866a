#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

#include "morse/MorseDecoder.h"

namespace audio {
class FlacRecorder;
}  // namespace audio
namespace morse {
class WaterfallRows;
}  // namespace morse

namespace ui {

// What the decoder has made of the audio since the last report.
struct DecoderReport {
  QStringList lines;             // finished lines, led by the UTC "HH:MM " of their start
  QVector<QDateTime> starts;     // when each line's transmission began, UTC
  QStringList cutLines;          // the "HH:MM" of lines the input stopped in, cut short
  QVector<QVector<float>> rows;  // new waterfall rows, oldest first
  morse::DecoderStatus status;   // as of the end of the audio so far
  QString partialText;           // the text so far of the transmission being heard; empty when none is
  double partialWpm = 0.0;       // its speed as far as measured on its elements; 0 before
  double progress = -1.0;        // share of a file done, 0 to 1; below 0 when live
};

// Runs the Morse decoder on its own thread: audio in, lines and waterfall
// rows out, in reports of about a tenth of a second. The tone can be held
// or released from any thread.
class DecoderWorker : public QObject {
  Q_OBJECT
 public:
  // Where audio comes from when a whole file is decoded: fills the buffer,
  // returns how many samples it gave, 0 at the end.
  using Read = std::function<std::size_t(float* buffer, std::size_t size)>;

  DecoderWorker();
  ~DecoderWorker() override;

  void holdTone(double hz) { heldTone_.store(hz); }
  void releaseTone() { heldTone_.store(0.0); }
  void cancel() { cancelled_.store(true); }

  // Live audio; `arrivalMsUtc` is when the block's last sample was taken.
  void start(double sampleRate);
  void feed(const QVector<float>& block, qint64 arrivalMsUtc);
  void finish();
  // The input is away: the transmission in progress is decoded with what
  // came, and the next start() begins afresh. A recording stays open.
  void pause();
  // Writes the audio fed from now on to a FLAC file, until stopRecording().
  void startRecording(const QString& path);
  void stopRecording();

  // A whole file: `totalSamples` for the progress (0 when unknown), the UTC
  // time of its first sample in ms. Returns when done or cancelled.
  void decodeFile(const Read& read, double sampleRate, qint64 totalSamples, qint64 startMsUtc);

 signals:
  void report(const ui::DecoderReport& report);
  void recordingFailed(const QString& reason);
  // A file decode has ended; `cancelled` when cancel() stopped it.
  void fileDone(bool cancelled);

 private:
  void process(const float* samples, std::size_t count);
  void collect(qint64 firstSampleMsUtc, bool force);
  void applyTone();

  std::unique_ptr<morse::Decoder> decoder_;
  std::unique_ptr<morse::WaterfallRows> waterfall_;
  std::unique_ptr<audio::FlacRecorder> recorder_;
  std::vector<std::vector<float>> rows_;
  DecoderReport pending_;
  qint64 fed_ = 0;
  qint64 lastReportMs_ = 0;
  qint64 lastReportSample_ = 0;
  qint64 origin_ = 0;  // wall time of the first live sample, ms UTC
  double progress_ = -1.0;
  double rate_ = 0.0;  // of the live input; kept while paused, for the recording
  double appliedTone_ = 0.0;
  std::atomic<double> heldTone_{0.0};
  std::atomic<bool> cancelled_{false};
};

}  // namespace ui

Q_DECLARE_METATYPE(ui::DecoderReport)
