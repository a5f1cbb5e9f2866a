/*
 * Owns one AudioInput and one DecoderThread per listening run, and hands work to the decoder's
 * worker only by posting closures to its thread. Samples go straight from the input's signal to
 * that thread; reports come back as signals and are split into line() and lineCut(). A lost input
 * either stops listening or pauses the worker, and the worker is started afresh when the input
 * returns. stop() finishes the worker and waits for it, so its last report is delivered before
 * stop() returns.
 */
#include "ui/audio/Listener.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>

#include "ui/audio/AudioInput.h"
#include "ui/audio/DecoderThread.h"
#include "ui/audio/PulseCapture.h"

namespace ui {
namespace {

// UTC time to the second, as used in the status text.
QString Clock(const QDateTime& t) { return t.toUTC().toString("HH:mm:ss"); }

}  // namespace

Listener::Listener(QObject* parent) : QObject(parent) {}

Listener::~Listener() { stop(); }

bool Listener::start(const QByteArray& deviceId, QString* error) {
  return start(std::make_unique<PulseCapture>(QString::fromUtf8(deviceId)), error);
}

bool Listener::start(std::unique_ptr<AudioInput> input, QString* error) {
  // Any run in progress ends first, with its last lines delivered.
  stop();
  // The decoder is there before the first samples: they go straight from
  // the input's thread to the decoder's, not through the window's.
  decoder_ = new DecoderThread(this);
  DecoderThread* decoder = decoder_;
  connect(
      input.get(), &AudioInput::samples, decoder,
      [decoder](const QVector<float>& block) {
        // Taken on the input's thread when the block arrives; the worker counts back from it to
        // date the first sample.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        decoder->post([worker = &decoder->worker(), block, now] { worker->feed(block, now); });
      },
      Qt::DirectConnection);
  if (!input->start(error)) {
    // The input, never kept, goes with its unique_ptr when this returns.
    delete decoder_;
    decoder_ = nullptr;
    return false;
  }
  input_ = std::move(input);
  connect(input_.get(), &AudioInput::lost, this, &Listener::onLost);
  connect(input_.get(), &AudioInput::resumed, this, &Listener::onResumed);
  connect(&decoder_->worker(), &DecoderWorker::report, this, &Listener::onReport);
  connect(&decoder_->worker(), &DecoderWorker::recordingFailed, this, [this](const QString& reason) {
    recordingPath_.clear();
    recordingFailure_ = reason;
    emit recordingFailed(reason);
  });
  // Gap state from an earlier run is cleared, so statusText() names no old loss.
  waiting_ = false;
  lostAt_ = resumedAt_ = QDateTime();
  lostReason_.clear();
  // holdTone() is an atomic store, so it is called directly from this thread rather than posted.
  decoder_->worker().holdTone(heldTone_);
  const double rate = input_->sampleRate();
  decoder_->post([worker = &decoder_->worker(), rate] { worker->start(rate); });
  return true;
}

void Listener::stop() {
  // The input first: no samples come after this.
  if (input_) input_->stop();
  if (decoder_ != nullptr) {
    // decoder_ is cleared before the wait, so isListening() is already false for anything the last
    // report triggers.
    DecoderThread* decoder = decoder_;
    decoder_ = nullptr;
    recordingPath_.clear();
    decoder->post([worker = &decoder->worker()] { worker->finish(); });
    // Waits for the finish: the last lines are delivered (below) and the
    // recording is complete before listening counts as stopped.
    delete decoder;
    // The worker's report signals arrive as queued calls; sending them now delivers the final
    // report before stop() returns.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
  // Later: stop() may come from the input's own signal.
  if (input_) input_.release()->deleteLater();
  waiting_ = false;
}

bool Listener::isListening() const { return decoder_ != nullptr; }

QString Listener::deviceName() const { return input_ ? input_->description() : QString(); }

void Listener::startRecording(const QString& path) {
  if (decoder_ == nullptr) return;
  recordingPath_ = path;
  recordingFailure_.clear();
  decoder_->post([worker = &decoder_->worker(), path] { worker->startRecording(path); });
}

void Listener::stopRecording() {
  if (decoder_ == nullptr) return;
  recordingPath_.clear();
  decoder_->post([worker = &decoder_->worker()] { worker->stopRecording(); });
}

void Listener::holdTone(double hz) {
  // A running worker is told every time; heldToneChanged() only when the value differs.
  if (decoder_ != nullptr) decoder_->worker().holdTone(hz);
  if (hz == heldTone_) return;
  heldTone_ = hz;
  emit heldToneChanged(hz);
}

void Listener::releaseTone() { holdTone(0.0); }

QString Listener::statusText() const {
  if (!isListening()) return {};
  QString text = waiting_ ? tr("Waiting for %1, lost at %2 UTC: %3").arg(deviceName(), Clock(lostAt_), lostReason_)
                          : tr("Listening to %1").arg(deviceName());
  // After a gap the status keeps naming it, e.g. " (lost from 12:03:04 to 12:03:20 UTC)".
  if (!waiting_ && resumedAt_.isValid()) text += tr(" (lost from %1 to %2 UTC)").arg(Clock(lostAt_), Clock(resumedAt_));
  if (isRecording())
    text += tr(", recording to %1").arg(recordingPath_);
  else if (!recordingFailure_.isEmpty())
    text += tr("; recording stopped: %1").arg(recordingFailure_);
  return text;
}

void Listener::onReport(const DecoderReport& report) {
  for (qsizetype i = 0; i < report.lines.size(); ++i)
    emit line(report.lines[i] + '\n', i < report.starts.size() ? report.starts[i] : QDateTime());
  for (const QString& label : report.cutLines) emit lineCut(label);
  emit this->report(report);
}

void Listener::onLost(const QString& reason) {
  if (!isListening()) return;
  if (waiting_) {
    // Still away, said anew ("no audio for 7 s").
    lostReason_ = reason;
    emit inputLost(lostAt_, reason);
    return;
  }
  // Without waiting, a lost input ends listening just as stop() does.
  if (!waitForLostInput_) {
    stop();
    emit stopped(reason);
    return;
  }
  waiting_ = true;
  // Set only on the first loss of a gap; repeated losses keep this time.
  lostAt_ = QDateTime::currentDateTimeUtc();
  lostReason_ = reason;
  // What was heard of the transmission in progress is decoded now.
  decoder_->post([worker = &decoder_->worker()] { worker->pause(); });
  emit inputLost(lostAt_, reason);
}

void Listener::onResumed() {
  if (!isListening() || !waiting_) return;
  waiting_ = false;
  resumedAt_ = QDateTime::currentDateTimeUtc();
  const double rate = input_->sampleRate();
  // The worker's start() builds a new decoder and waterfall and resets its counts, but its
  // recorder stays open, so the recording goes on in the same file.
  decoder_->post([worker = &decoder_->worker(), rate] { worker->start(rate); });
  emit inputResumed(lostAt_);
}

}  // namespace ui
