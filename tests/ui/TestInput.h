#pragma once

#include <QString>

#include "TestSink.h"

// A sound input of the test's own, as a USB sound card would be: a source
// that remaps the monitor of a null sink the test plays recordings into.
// (The monitor itself is a source too, listed by the window as it is.)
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

  // True once the sound server lists the input.
  bool listed() const {
    QString sources;
    return Pactl({"list", "short", "sources"}, &sources) && sources.contains(QString::fromUtf8(id()));
  }

  // The monitor of the sink the recordings play into, by the server's name.
  QString monitor() const { return sink_.monitor(); }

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
