#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "ui/audio/AudioCapture.h"

// A sound input of the test's own on the sound server the suite started
// (PULSE_SERVER): a null sink to play recordings into, and a source that
// hears it. Qt lists no sink monitors as inputs, so the source remaps one.
class TestInput {
 public:
  explicit TestInput(const QString& name) : name_(name) {
    sinkModule_ = pactl({"load-module", "module-null-sink", "sink_name=" + name});
    sourceModule_ = pactl({"load-module", "module-remap-source", "master=" + name + ".monitor", "source_name=" + id(),
                           "source_properties=device.description=" + description()});
  }
  ~TestInput() {
    if (player_.state() != QProcess::NotRunning) {
      player_.kill();
      player_.waitForFinished();
    }
    removeSource();
    if (!sinkModule_.isEmpty()) pactl({"unload-module", sinkModule_});
  }
  TestInput(const TestInput&) = delete;
  TestInput& operator=(const TestInput&) = delete;

  bool made() const { return !sinkModule_.isEmpty() && !sourceModule_.isEmpty(); }
  QByteArray id() const { return (name_ + "_in").toUtf8(); }
  QString description() const { return "Receiver-" + name_; }

  // True once Qt lists the input.
  bool listed() const {
    for (const QAudioDevice& d : ui::AudioCapture::inputs())
      if (d.id() == id()) return true;
    return false;
  }

  // Plays a recording into the input, in the background, in real time.
  void play(const QString& path) {
    player_.start("paplay", {"--device=" + name_, path});
    player_.waitForStarted();
  }
  bool playing() const { return player_.state() != QProcess::NotRunning; }

  // The input goes away, as when a USB sound card is unplugged.
  void removeSource() {
    if (sourceModule_.isEmpty()) return;
    pactl({"unload-module", sourceModule_});
    sourceModule_.clear();
  }

 private:
  static QString pactl(const QStringList& arguments) {
    QProcess p;
    p.start("pactl", arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  QString name_;
  QString sinkModule_;
  QString sourceModule_;
  QProcess player_;
};
