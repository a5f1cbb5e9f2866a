#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace ui {

// Follows a log that a Morse decoder appends to. It reports the complete
// lines as they arrive; a last line without its line end waits for it. It
// opens the file only for each read, so the decoder can always write, rotate
// or replace it. File-system notices make new lines show at once; a light
// poll covers folders where notices do not work, such as network shares.
class LogFollower : public QObject {
  Q_OBJECT
 public:
  explicit LogFollower(QObject* parent = nullptr);

  // Starts following `path`; its complete lines come through restarted().
  // False, with `error` set, when the file cannot be read.
  bool start(const QString& path, QString* error);
  void stop();
  bool isFollowing() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }

  // Looks at the file now, as the notices and the poll do.
  void check();

 signals:
  // The file's complete lines from its start: when following starts, and
  // when the file shrank or was replaced (the decoder began a new log).
  void restarted(const QString& lines);
  // New complete lines at the end of the file.
  void appended(const QString& lines);
  // The file is gone; following has stopped.
  void vanished(const QString& path);
  // The path names a folder, or anything else that is no file, instead of
  // the log; following has stopped.
  void notAFile(const QString& path);

 private:
  enum class Read { Appended, Restarted, Unchanged, Gone, NotAFile, Failed };
  // Which file a path names: a file moved over the path is another file,
  // even with the same size and the same first bytes.
  struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Identity& o) const { return device == o.device && inode == o.inode; }
  };
  Read readNew(QString* lines, QString* error);
  void watch();

  QString path_;
  bool read_ = false;   // whether the file has been read since following began
  qint64 offset_ = 0;   // bytes read so far
  Identity identity_;   // the file read so far
  QByteArray head_;     // the file's first bytes, to tell a rewritten file from a grown one
  QByteArray pending_;  // a last line still without its line end
  QFileSystemWatcher watcher_;
  QTimer poll_;
};

}  // namespace ui
