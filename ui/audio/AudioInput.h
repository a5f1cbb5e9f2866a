#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>

namespace ui {

// Where the Listener's audio comes from: a source of the sound server, or
// a UDP stream. Samples are mono, full scale +-1, at one rate for the
// input's whole life, in the order they were taken.
//
// samples() may be emitted on a thread of the input's own; receivers take
// it with a direct connection and must be quick. lost() and resumed() are
// emitted on the thread the input was made on. Between lost() and resumed()
// no samples come; lost() may come again meanwhile with a newer reason. An
// input that cannot come back stays lost.
class AudioInput : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Opens the input. False, with `error` set, when it is not there or
  // cannot be opened.
  virtual bool start(QString* error) = 0;
  // Closes it; no signal is emitted after this returns.
  virtual void stop() = 0;
  virtual double sampleRate() const = 0;
  // What the user knows the input by, for status texts.
  virtual QString description() const = 0;

 signals:
  void samples(const QVector<float>& block);
  void lost(const QString& reason);
  void resumed();

 protected:
  // Runs `job` on the input's own thread (the window's) from any other,
  // unless dropQueued() comes first: a stopped input's news never arrives.
  void later(std::function<void()> job) {
    const int generation = generation_.load();
    QMetaObject::invokeMethod(
        this,
        [this, generation, job = std::move(job)] {
          if (generation == generation_.load()) job();
        },
        Qt::QueuedConnection);
  }
  void dropQueued() { ++generation_; }

 private:
  std::atomic<int> generation_{0};
};

}  // namespace ui
