#include "ui/audio/Listener.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>

#include "ui/audio/AudioCapture.h"
#include "ui/audio/DecoderThread.h"

namespace ui {

Listener::Listener(QObject* parent) : QObject(parent), capture_(new AudioCapture(this)) {
  connect(capture_, &AudioCapture::failed, this, [this](const QString& reason) {
    stop();
    emit stopped(reason);
  });
  connect(capture_, &AudioCapture::samples, this, [this](const QVector<float>& block) {
    if (decoder_ == nullptr) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    decoder_->post([worker = &decoder_->worker(), block, now] { worker->feed(block, now); });
  });
}

Listener::~Listener() { stop(); }

bool Listener::start(const QByteArray& deviceId, QString* error) {
  stop();
  if (!capture_->start(deviceId, error)) return false;
  decoder_ = new DecoderThread(this);
  connect(&decoder_->worker(), &DecoderWorker::report, this, &Listener::onReport);
  connect(&decoder_->worker(), &DecoderWorker::recordingFailed, this, [this](const QString& reason) {
    recordingPath_.clear();
    emit recordingFailed(reason);
  });
  const double rate = capture_->sampleRate();
  decoder_->post([worker = &decoder_->worker(), rate] { worker->start(rate); });
  return true;
}

void Listener::stop() {
  capture_->stop();
  if (decoder_ == nullptr) return;
  DecoderThread* decoder = decoder_;
  decoder_ = nullptr;
  recordingPath_.clear();
  decoder->post([worker = &decoder->worker()] { worker->finish(); });
  // Waits for the finish: the last lines are delivered (below) and the
  // recording is complete before listening counts as stopped.
  delete decoder;
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool Listener::isListening() const { return decoder_ != nullptr; }

QString Listener::deviceName() const { return capture_->device().description(); }

void Listener::startRecording(const QString& path) {
  if (decoder_ == nullptr) return;
  recordingPath_ = path;
  decoder_->post([worker = &decoder_->worker(), path] { worker->startRecording(path); });
}

void Listener::stopRecording() {
  if (decoder_ == nullptr) return;
  recordingPath_.clear();
  decoder_->post([worker = &decoder_->worker()] { worker->stopRecording(); });
}

void Listener::holdTone(double hz) {
  if (decoder_ != nullptr) decoder_->worker().holdTone(hz);
}

void Listener::releaseTone() {
  if (decoder_ != nullptr) decoder_->worker().releaseTone();
}

void Listener::onReport(const DecoderReport& report) {
  for (qsizetype i = 0; i < report.lines.size(); ++i)
    emit line(report.lines[i] + '\n', i < report.starts.size() ? report.starts[i] : QDateTime());
  emit this->report(report);
}

}  // namespace ui
