#include "ui/input/LogReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "ui/shared/TextFiles.h"

namespace ui {

LogReader::LogReader(QObject* parent) : QObject(parent) {}

LogReader::~LogReader() { cancel(); }

void LogReader::cancel() {
  ++generation_;
  if (worker_.joinable()) {
    if (::write(cancel_[1], "x", 1) != 1) {
      // The pipe is ours and empty: this does not fail.
    }
    worker_.join();
  }
  for (int& fd : cancel_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  done_ = true;
}

void LogReader::read(const QString& path) {
  cancel();
  QString error;
  const int fd = OpenLog(path, &error);
  if (fd < 0 || ::pipe2(cancel_, O_CLOEXEC) != 0) {
    if (fd >= 0) ::close(fd);
    emit failed(path, error.isEmpty() ? tr("out of resources") : error);
    return;
  }
  done_ = false;
  const int generation = generation_;
  const int cancelFd = cancel_[0];
  worker_ = std::thread([this, fd, cancelFd, path, generation] {
    QString why;
    const std::optional<QByteArray> bytes = ReadLogBytes(fd, cancelFd, &why);
    ::close(fd);
    if (!bytes && why.isEmpty()) return;  // dropped
    const std::optional<QString> text = bytes ? std::optional<QString>(DecodeLogText(*bytes)) : std::nullopt;
    // Reported on the reader's thread, unless a newer read took its place
    // (the reader joins this thread before it ends, so it is there).
    QMetaObject::invokeMethod(
        this,
        [this, path, text, why, generation] {
          if (generation != generation_) return;
          done_ = true;
          if (text)
            emit finished(path, *text);
          else
            emit failed(path, why);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ui
