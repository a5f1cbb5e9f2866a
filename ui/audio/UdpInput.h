#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/audio/AudioInput.h"
#include "ui/shared/UdpSettings.h"

namespace audio {
class UdpAudioReceiver;
}

namespace ui {

// Audio an SDR program sends over UDP (gqrx, SDR++: raw 16-bit samples),
// received on a thread of its own. The first sender is kept; packets from
// any other are counted and ignored, never mixed in (ignoredNote()).
//
// When no packet has come for kQuietSeconds the input is lost ("no audio
// for 3 s"), said again each second with the time growing, and resumed
// once packets come again.
class UdpInput : public AudioInput {
  Q_OBJECT
 public:
  static constexpr int kQuietSeconds = 3;

  explicit UdpInput(const UdpSettings& settings, QObject* parent = nullptr);
  ~UdpInput() override;

  // Binds the port; the error says why not (the port is in use).
  bool start(QString* error) override;
  void stop() override;
  double sampleRate() const override { return settings_.sampleRate; }
  QString description() const override { return settings_.description(); }

  // "ignored 12 packets from 127.0.0.1:40000"; empty while none were.
  QString ignoredNote() const;

 signals:
  // More packets of another sender were ignored. On the window's thread.
  void ignoredChanged();

 private:
  void run();

  UdpSettings settings_;
  std::unique_ptr<audio::UdpAudioReceiver> receiver_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  // Set once the window has taken resumed(): samples held until then would
  // reach a decoder that is not started again yet.
  std::atomic<bool> resumeTaken_{true};
  // On the window's thread.
  long long ignored_ = 0;
  QString ignoredSender_;
};

}  // namespace ui
