#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// pactl on the sound server the suite started (PULSE_SERVER): whether it
// succeeded, and its output.
inline bool Pactl(const QStringList& arguments, QString* output = nullptr) {
  QProcess p;
  p.start("pactl", arguments);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  if (output != nullptr) *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return true;
}

// A null sink of the test's own, as an SDR program's "virtual cable": the
// test plays recordings into it, and its monitor is the source listened to.
class TestSink {
 public:
  explicit TestSink(const QString& name, int rate = 48000) : name_(name), rate_(rate) { load(); }
  ~TestSink() {
    stopPlaying();
    remove();
  }
  TestSink(const TestSink&) = delete;
  TestSink& operator=(const TestSink&) = delete;

  bool made() const { return !module_.isEmpty(); }
  const QString& name() const { return name_; }
  QString monitor() const { return name_ + ".monitor"; }
  QString description() const { return "Receiver-" + name_; }
  QString monitorDescription() const { return "Monitor of " + description(); }

  // Plays a recording into the sink, in the background, in real time.
  void play(const QString& path) {
    player_.start("paplay", {"--device=" + name_, path});
    player_.waitForStarted();
  }
  bool playing() const { return player_.state() != QProcess::NotRunning; }
  void stopPlaying() {
    if (!playing()) return;
    player_.kill();
    player_.waitForFinished();
  }

  // The sink, and its monitor with it, goes away, as when the SDR program
  // that made it stops; load() brings it back under the same name.
  void remove() {
    if (module_.isEmpty()) return;
    Pactl({"unload-module", module_});
    module_.clear();
  }
  void load() {
    if (!module_.isEmpty()) return;
    Pactl({"load-module", "module-null-sink", "sink_name=" + name_, QString("rate=%1").arg(rate_),
           "sink_properties=device.description=" + description()},
          &module_);
  }

 private:
  QString name_;
  int rate_;
  QString module_;
  QProcess player_;
};
