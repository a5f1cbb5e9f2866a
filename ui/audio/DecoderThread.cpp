#include "ui/audio/DecoderThread.h"

namespace ui {

DecoderThread::DecoderThread(QObject* parent) : QObject(parent), worker_(new DecoderWorker) {
  thread_.setObjectName("decoder");
  worker_->moveToThread(&thread_);
  thread_.start();
}

DecoderThread::~DecoderThread() {
  worker_->cancel();
  // Quitting after the jobs posted so far lets them all run: the last
  // samples are decoded and written.
  post([this] { thread_.quit(); });
  thread_.wait();
  // The thread has ended: the worker, and a recording it holds, can go here.
  delete worker_;
}

}  // namespace ui
