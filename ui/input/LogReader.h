#pragma once

#include <QObject>
#include <QString>
#include <thread>

namespace ui {

// Reads a beacon log named or dropped for opening, on a thread of its own,
// so the window goes on whatever the path names: a file, a device that
// never ends (read up to the 16 MiB limit, then refused), or a pipe, read
// like standard input until its writer closes it. The path is opened once.
// One read at a time: a new read() or the reader's end drops the one under
// way, which then reports nothing.
class LogReader : public QObject {
  Q_OBJECT
 public:
  explicit LogReader(QObject* parent = nullptr);
  ~LogReader() override;

  void read(const QString& path);
  // Drops the read under way, if any.
  void cancel();
  bool isReading() const { return worker_.joinable() && !done_; }

 signals:
  // The log's text (UTF-8, or Latin-1 when it is not valid UTF-8).
  void finished(const QString& path, const QString& text);
  // Why it cannot be read: "it is larger than 16 MiB", "it is a folder", ...
  void failed(const QString& path, const QString& reason);

 private:
  std::thread worker_;
  int cancel_[2] = {-1, -1};  // a pipe: writing to it ends the worker's wait
  int generation_ = 0;        // which read the worker's report belongs to
  bool done_ = true;
};

}  // namespace ui
