#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include "audiofile/UdpAudioReceiver.h"

namespace ui {

// Where and how the window listens to audio an SDR program sends over UDP:
// raw 16-bit samples at `sampleRate`, `channels` of them per frame (mixed).
struct UdpSettings {
  static constexpr quint16 kDefaultPort = audio::UdpEndpoint::kDefaultPort;
  static constexpr int kDefaultRate = audio::UdpAudioFormat().sampleRate;
  // The rates the decoder takes.
  static constexpr int kLowestRate = 8000;
  static constexpr int kHighestRate = 48000;

  QString address;  // empty: this machine only (127.0.0.1)
  quint16 port = kDefaultPort;
  int sampleRate = kDefaultRate;
  int channels = 1;

  // What the user knows the input by: "UDP port 7355 (48000 Hz mono)",
  // "UDP 0.0.0.0 port 7355 (8000 Hz stereo)".
  QString description() const {
    const QString format = QCoreApplication::translate("UdpSettings", "%1 Hz %2")
                               .arg(sampleRate)
                               .arg(channels == 1 ? QCoreApplication::translate("UdpSettings", "mono")
                                                  : QCoreApplication::translate("UdpSettings", "stereo"));
    return address.isEmpty()
               ? QCoreApplication::translate("UdpSettings", "UDP port %1 (%2)").arg(port).arg(format)
               : QCoreApplication::translate("UdpSettings", "UDP %1 port %2 (%3)").arg(address).arg(port).arg(format);
  }

  bool operator==(const UdpSettings& o) const {
    return address == o.address && port == o.port && sampleRate == o.sampleRate && channels == o.channels;
  }
};

}  // namespace ui
