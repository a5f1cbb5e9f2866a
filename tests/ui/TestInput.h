#pragma once

#include <QString>

#include "TestSink.h"
#include "ui/audio/AudioCapture.h"

// A sound input of the test's own for the window's device menu, which lists
// Qt's inputs: Qt lists no sink monitors, so a source remaps the monitor of
// a null sink the test plays recordings into.
class TestInput {
 public:
  explicit TestInput(const QString& name) : name_(name), sink_(name, 44100) {
    Pactl({"load-module", "module-remap-source", "master=" + sink_.monitor(), "source_name=" + id(),
           "source_properties=device.description=" + description()},
          &sourceModule_);
  }
  ~TestInput() {
    sink_.stopPlaying();
    removeSource();
  }
  TestInput(const TestInput&) = delete;
  TestInput& operator=(const TestInput&) = delete;

  bool made() const { return sink_.made() && !sourceModule_.isEmpty(); }
  QByteArray id() const { return (name_ + "_in").toUtf8(); }
  QString description() const { return "Receiver-" + name_; }

  // True once Qt lists the input.
  bool listed() const {
    for (const QAudioDevice& d : ui::AudioCapture::inputs())
      if (d.id() == id()) return true;
    return false;
  }

  void play(const QString& path) { sink_.play(path); }
  bool playing() const { return sink_.playing(); }

  // The input goes away, as when a USB sound card is unplugged.
  void removeSource() {
    if (sourceModule_.isEmpty()) return;
    Pactl({"unload-module", sourceModule_});
    sourceModule_.clear();
  }

 private:
  QString name_;
  TestSink sink_;
  QString sourceModule_;
};
