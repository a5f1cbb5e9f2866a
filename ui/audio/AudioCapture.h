#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QList>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

class QAudioSource;
class QIODevice;

namespace ui {

// Takes the sound card's audio: mono float blocks, whatever the device
// delivers. It stops by itself, with a reason, when the device disappears
// or fails.
class AudioCapture : public QObject {
  Q_OBJECT
 public:
  explicit AudioCapture(QObject* parent = nullptr);
  ~AudioCapture() override;

  // The sound inputs, the system's default first.
  static QList<QAudioDevice> inputs();

  // Starts on the input `id`, or on the system's default when `id` is empty.
  // False, with `error` set, when there is no such input or it cannot start.
  bool start(const QByteArray& id, QString* error);
  void stop();
  bool isRunning() const { return source_ != nullptr; }
  const QAudioDevice& device() const { return device_; }
  int sampleRate() const { return format_.sampleRate(); }

 signals:
  // Mono samples, full scale +-1, in the order they were taken.
  void samples(const QVector<float>& block);
  // Capture stopped by itself: the device went away or failed.
  void failed(const QString& reason);

 private:
  void read();
  void checkDevice();
  void fail(const QString& reason);

  QMediaDevices* devices_ = nullptr;  // made on first use: reaching the sound server takes time
  QAudioDevice device_;
  QAudioFormat format_;
  QAudioSource* source_ = nullptr;
  QPointer<QIODevice> io_;
  QTimer deviceCheck_;
  QByteArray pending_;  // bytes of an incomplete frame
};

}  // namespace ui
