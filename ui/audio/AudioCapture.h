#pragma once

#include <QAudioDevice>
#include <QList>
#include <QMediaDevices>

namespace ui {

// Qt Multimedia's sound inputs, kept only for the window's device menu until
// it lists SoundSourceList's sources: Qt leaves the monitors of outputs out.
// Their ids are the sound server's source names, which Listener::start takes.
class AudioCapture {
 public:
  // The sound inputs, the system's default first.
  static QList<QAudioDevice> inputs();
};

}  // namespace ui
