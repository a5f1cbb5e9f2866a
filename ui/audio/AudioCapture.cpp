#include "ui/audio/AudioCapture.h"

#include <QAudioSource>
#include <QIODevice>
#include <cstring>

namespace ui {
namespace {

// The decoder needs no more; most inputs deliver it without conversion.
constexpr int kPreferredRate = 48000;
// Qt does not always report a vanished input; a light poll catches it.
constexpr int kDeviceCheckMs = 500;

float Sample(const char* p, QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      return (static_cast<float>(static_cast<unsigned char>(*p)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: {
      qint16 v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<float>(v) / 32768.0f;
    }
    case QAudioFormat::Int32: {
      qint32 v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    case QAudioFormat::Float: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    default:
      return 0.0f;
  }
}

}  // namespace

AudioCapture::AudioCapture(QObject* parent) : QObject(parent), deviceCheck_(this) {
  deviceCheck_.setInterval(kDeviceCheckMs);
  connect(&deviceCheck_, &QTimer::timeout, this, &AudioCapture::checkDevice);
}

AudioCapture::~AudioCapture() { stop(); }

QList<QAudioDevice> AudioCapture::inputs() {
  QList<QAudioDevice> list = QMediaDevices::audioInputs();
  const QAudioDevice standard = QMediaDevices::defaultAudioInput();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id() == standard.id()) {
      list.move(i, 0);
      break;
    }
  }
  return list;
}

bool AudioCapture::start(const QByteArray& id, QString* error) {
  stop();
  if (devices_ == nullptr) {
    devices_ = new QMediaDevices(this);
    connect(devices_, &QMediaDevices::audioInputsChanged, this, &AudioCapture::checkDevice);
  }
  QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (!id.isEmpty()) {
    device = {};
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
      if (d.id() == id) device = d;
  }
  if (device.isNull()) {
    *error = id.isEmpty() ? tr("there is no sound input") : tr("the sound input is no longer there");
    return false;
  }
  QAudioFormat format;
  format.setSampleRate(kPreferredRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Float);
  if (!device.isFormatSupported(format)) format = device.preferredFormat();
  if (format.sampleRate() < 8000 || format.bytesPerFrame() <= 0) {
    *error = tr("the sound input offers no usable format");
    return false;
  }

  device_ = device;
  format_ = format;
  source_ = new QAudioSource(device_, format_, this);
  // Queued: the source is not stopped and deleted inside its own signal.
  connect(
      source_, &QAudioSource::stateChanged, this,
      [this] {
        if (source_ != nullptr && source_->error() != QAudio::NoError && source_->error() != QAudio::UnderrunError)
          fail(tr("the sound input failed"));
      },
      Qt::QueuedConnection);
  io_ = source_->start();
  if (!io_ || source_->error() != QAudio::NoError) {
    *error = tr("the sound input cannot be opened");
    stop();
    return false;
  }
  connect(io_, &QIODevice::readyRead, this, &AudioCapture::read);
  deviceCheck_.start();
  return true;
}

void AudioCapture::stop() {
  deviceCheck_.stop();
  if (source_ != nullptr) {
    QAudioSource* source = source_;
    source_ = nullptr;
    source->disconnect(this);
    source->stop();
    delete source;
  }
  io_ = nullptr;
  pending_.clear();
}

void AudioCapture::read() {
  if (!io_) return;
  pending_ += io_->readAll();
  const int frameBytes = format_.bytesPerFrame();
  const int sampleBytes = format_.bytesPerSample();
  const int channels = format_.channelCount();
  const qsizetype frames = pending_.size() / frameBytes;
  if (frames == 0) return;
  QVector<float> block(frames);
  const char* p = pending_.constData();
  const QAudioFormat::SampleFormat kind = format_.sampleFormat();
  for (qsizetype f = 0; f < frames; ++f) {
    // Several channels are mixed down: a receiver's audio is the same on both.
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += Sample(p + c * sampleBytes, kind);
    block[f] = sum / static_cast<float>(channels);
    p += frameBytes;
  }
  pending_.remove(0, frames * frameBytes);
  emit samples(block);
}

void AudioCapture::checkDevice() {
  if (!isRunning()) return;
  for (const QAudioDevice& d : QMediaDevices::audioInputs())
    if (d.id() == device_.id()) return;
  fail(tr("the sound input %1 is no longer there").arg(device_.description()));
}

void AudioCapture::fail(const QString& reason) {
  if (!isRunning()) return;
  stop();
  emit failed(reason);
}

}  // namespace ui
