#pragma once

#include <QObject>
#include <QThread>
#include <utility>

#include "ui/audio/DecoderWorker.h"

namespace ui {

// A DecoderWorker on a thread of its own, for as long as this object lives.
// Its reports arrive on the thread that made this object.
class DecoderThread : public QObject {
  Q_OBJECT
 public:
  explicit DecoderThread(QObject* parent = nullptr);
  // Waits for the work in hand: a recording is finished before this returns.
  ~DecoderThread() override;

  DecoderWorker& worker() { return *worker_; }

  // Runs `job` on the worker's thread, after the jobs posted before it.
  template <typename Job>
  void post(Job&& job) {
    QMetaObject::invokeMethod(worker_, std::forward<Job>(job), Qt::QueuedConnection);
  }

 private:
  QThread thread_;
  DecoderWorker* worker_;
};

}  // namespace ui
