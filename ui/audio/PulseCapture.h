#pragma once

#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>

#include "ui/audio/AudioInput.h"
#include "ui/audio/PulseClient.h"

namespace ui {

// Records a source of the sound server, chosen by the name the server gives
// it ("alsa_input.usb-...", "null.monitor"), or the server's default source
// when the name is empty. Monitors of outputs are sources like any other.
//
// When the source goes away, or the sound server does, the capture reports
// lost() and tries again every second; resumed() follows once the source is
// back. Always 48 kHz mono: the server converts, and a recording keeps one
// rate across a gap.
class PulseCapture : public AudioInput {
  Q_OBJECT
 public:
  static constexpr double kRate = 48000;

  explicit PulseCapture(const QString& sourceName, QObject* parent = nullptr);
  ~PulseCapture() override;

  bool start(QString* error) override;
  void stop() override;
  double sampleRate() const override { return kRate; }
  QString description() const override;
  const QString& sourceName() const { return name_; }

 private:
  enum class Phase { Idle, Starting, Running, Failed };

  // On the mainloop's thread, under its lock.
  void connectStream(pa_context* context);
  void dropStream();
  void streamFailed(const QString& reason);
  void connectionLost(const QString& reason);
  void up(const QString& description);
  void down(const QString& reason);
  static void onStreamState(pa_stream* stream, void* self);
  static void onRead(pa_stream* stream, std::size_t bytes, void* self);
  static void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);

  QString name_;
  PulseClient client_;
  pa_stream* stream_ = nullptr;
  Phase phase_ = Phase::Idle;
  bool up_ = false;  // samples are flowing
  QString error_;
  mutable QMutex descriptionMutex_;
  QString description_;
};

}  // namespace ui
