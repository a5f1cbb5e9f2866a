#include "ui/audio/DecoderWorker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>

#include "audiofile/FlacRecorder.h"
#include "morse/CutLine.h"
#include "morse/WaterfallRows.h"

namespace ui {
namespace {

// Reports come every tenth of a second: of audio while listening (a new
// waterfall row each), of wall time while a file is decoded faster than it
// plays, so the window's thread is left alone.
constexpr qint64 kReportMs = 100;
constexpr double kReportSeconds = 0.1;
constexpr std::size_t kFileBlock = 4096;
// A report carries no more rows than the waterfall shows: a file decoded
// fast would otherwise send minutes of rows at once.
constexpr qsizetype kMaxRows = 100;

QDateTime LineStart(const morse::DecodedLine& line, qint64 originMsUtc) {
  return QDateTime::fromMSecsSinceEpoch(originMsUtc + static_cast<qint64>(line.startSeconds * 1000.0), Qt::UTC);
}

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

DecoderWorker::DecoderWorker() { qRegisterMetaType<ui::DecoderReport>(); }

DecoderWorker::~DecoderWorker() = default;

void DecoderWorker::start(double sampleRate) {
  rate_ = sampleRate;
  decoder_ = std::make_unique<morse::Decoder>(sampleRate);
  waterfall_ = std::make_unique<morse::WaterfallRows>(sampleRate);
  fed_ = 0;
  appliedTone_ = 0.0;
  pending_ = {};
  lastReportMs_ = 0;
  lastReportSample_ = 0;
}

void DecoderWorker::applyTone() {
  const double held = heldTone_.load();
  if (held == appliedTone_) return;
  if (held > 0.0)
    decoder_->setManualTone(held);
  else
    decoder_->clearManualTone();
  appliedTone_ = held;
}

void DecoderWorker::process(const float* samples, std::size_t count) {
  applyTone();
  decoder_->feed(samples, count);
  rows_.clear();
  waterfall_->feed(samples, count, rows_);
  for (const auto& row : rows_) pending_.rows.append(QVector<float>(row.begin(), row.end()));
  if (pending_.rows.size() > kMaxRows) pending_.rows.remove(0, pending_.rows.size() - kMaxRows);
  fed_ += static_cast<qint64>(count);
}

void DecoderWorker::collect(qint64 originMsUtc, bool force) {
  const double inputEnd = decoder_->status().timeSeconds;
  for (const morse::DecodedLine& line : decoder_->takeLines()) {
    const QDateTime start = LineStart(line, originMsUtc);
    // A transmission the input stopped in: no value from its unfinished token.
    const morse::CutLine trimmed = morse::TrimCutLine(line, inputEnd);
    const QString label = start.toString("HH:mm");
    pending_.lines.append(label + ' ' + QString::fromStdString(trimmed.text));
    pending_.starts.append(start);
    if (trimmed.cut) pending_.cutLines.append(label);
  }
  const qint64 now = NowMs();
  const bool live = progress_ < 0.0;
  const bool due = live ? static_cast<double>(fed_ - lastReportSample_) >= kReportSeconds * decoder_->sampleRate()
                        : now - lastReportMs_ >= kReportMs;
  if (!force && !due && pending_.lines.isEmpty()) return;
  lastReportMs_ = now;
  lastReportSample_ = fed_;
  pending_.status = decoder_->status();
  // Read once a report: it catches up on the audio since the last one.
  pending_.partialText = QString::fromStdString(decoder_->partialText());
  pending_.partialWpm = decoder_->partialWpm();
  pending_.progress = progress_;
  emit report(pending_);
  pending_ = {};
}

void DecoderWorker::feed(const QVector<float>& block, qint64 arrivalMsUtc) {
  if (!decoder_) return;
  process(block.constData(), static_cast<std::size_t>(block.size()));
  if (recorder_) {
    std::string error;
    if (!recorder_->write(block.constData(), static_cast<std::size_t>(block.size()), &error)) {
      recorder_.reset();
      emit recordingFailed(QString::fromStdString(error));
    }
  }
  // The wall time of the first sample, from this block's arrival.
  const qint64 origin = arrivalMsUtc - static_cast<qint64>(static_cast<double>(fed_) * 1000.0 / decoder_->sampleRate());
  collect(origin, false);
  origin_ = origin;
}

void DecoderWorker::finish() {
  stopRecording();
  pause();
}

void DecoderWorker::pause() {
  if (!decoder_) return;
  decoder_->finish();
  collect(origin_, true);
  decoder_.reset();
}

void DecoderWorker::startRecording(const QString& path) {
  if (rate_ <= 0.0) return;
  auto recorder = std::make_unique<audio::FlacRecorder>();
  std::string error;
  if (!recorder->open(path.toStdString(), static_cast<int>(rate_), &error)) {
    emit recordingFailed(QString::fromStdString(error));
    return;
  }
  recorder_ = std::move(recorder);
}

void DecoderWorker::stopRecording() { recorder_.reset(); }

void DecoderWorker::decodeFile(const Read& read, double sampleRate, qint64 totalSamples, qint64 startMsUtc) {
  start(sampleRate);
  progress_ = 0.0;
  std::vector<float> buffer(kFileBlock);
  bool cancelled = false;
  for (;;) {
    if (cancelled_.load()) {
      cancelled = true;
      break;
    }
    const std::size_t got = read(buffer.data(), buffer.size());
    if (got == 0) break;
    process(buffer.data(), got);
    if (totalSamples > 0) progress_ = std::min(1.0, static_cast<double>(fed_) / static_cast<double>(totalSamples));
    collect(startMsUtc, false);
  }
  if (!cancelled) {
    decoder_->finish();
    progress_ = 1.0;
  }
  collect(startMsUtc, true);
  progress_ = -1.0;
  emit fileDone(cancelled);
}

}  // namespace ui
