#include "ui/input/LogFollower.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "ui/shared/TextFiles.h"

namespace ui {
namespace {

constexpr int kPollMs = 500;
constexpr qint64 kHeadBytes = 256;

// The end of the last complete line in `bytes`, or 0. A CR at the very end
// may be the first half of a CR LF still being written, so it waits.
qsizetype CompleteLinesEnd(const QByteArray& bytes) {
  for (qsizetype i = bytes.size(); i > 0; --i) {
    const char c = bytes[i - 1];
    if (c == '\n' || (c == '\r' && i < bytes.size())) return i;
  }
  return 0;
}

}  // namespace

LogFollower::LogFollower(QObject* parent) : QObject(parent), watcher_(this), poll_(this) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &LogFollower::check);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogFollower::check);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LogFollower::check);
}

bool LogFollower::start(const QString& path, QString* error) {
  stop();
  path_ = QFileInfo(path).absoluteFilePath();
  QString lines;
  const Read first = readNew(&lines, error);
  if (first != Read::Restarted) {
    if (first == Read::Gone) *error = tr("the file does not exist");
    if (first == Read::NotAFile) *error = tr("it is not a file");
    stop();
    return false;
  }
  watch();
  poll_.start();
  emit restarted(lines);
  return true;
}

void LogFollower::stop() {
  poll_.stop();
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  path_.clear();
  offset_ = 0;
  read_ = false;
  identity_ = {};
  head_.clear();
  pending_.clear();
}

// Watching the folder too catches a file that is replaced or recreated.
void LogFollower::watch() {
  if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) watcher_.addPath(path_);
  const QString folder = QFileInfo(path_).absolutePath();
  if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
}

void LogFollower::check() {
  if (!isFollowing()) return;
  QString lines;
  QString error;
  const Read result = readNew(&lines, &error);
  switch (result) {
    case Read::Appended:
      watch();
      if (!lines.isEmpty()) emit appended(lines);
      break;
    case Read::Restarted:
      watch();
      emit restarted(lines);
      break;
    case Read::Gone:
    case Read::NotAFile: {
      const QString gone = path_;
      stop();
      if (result == Read::Gone)
        emit vanished(gone);
      else
        emit notAFile(gone);
      break;
    }
    case Read::Unchanged:
    case Read::Failed:  // perhaps busy: try again at the next notice or poll
      break;
  }
}

LogFollower::Read LogFollower::readNew(QString* lines, QString* error) {
  // A folder, or a pipe or device that may block or never end, is no log.
  const QFileInfo info(path_);
  if (!info.exists()) return Read::Gone;
  if (!info.isFile()) return Read::NotAFile;
  // Opened without waiting: a pipe put in the file's place after the look
  // above would otherwise hold the window in open() until a writer comes.
  const int fd = OpenLog(path_, error);
  if (fd < 0) return Read::Failed;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    *error = file.errorString();
    return Read::Failed;
  }
  // The identity of what was opened, not of what the path names a moment
  // later.
  struct stat status {};
  if (::fstat(file.handle(), &status) != 0) return Read::Failed;
  if (!S_ISREG(status.st_mode)) return Read::NotAFile;
  const Identity identity{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
  const qint64 size = file.size();
  const QByteArray head = file.read(kHeadBytes);
  // Another file, smaller than what was read, or different at its start: a
  // new log.
  const bool restart = !read_ || !(identity == identity_) || size < offset_ || !head.startsWith(head_);
  if (restart) {
    pending_.clear();
    // A huge log is followed from its last part, from a line start on.
    offset_ = std::max<qint64>(0, size - kMaxBeaconLogBytes);
  } else if (size == offset_) {
    return Read::Unchanged;
  }
  file.seek(offset_);
  QByteArray bytes = file.read(size - offset_);
  file.close();
  if (restart && offset_ > 0) bytes.remove(0, bytes.indexOf('\n') + 1);
  offset_ = size;
  identity_ = identity;
  head_ = head;
  read_ = true;

  pending_ += bytes;
  const qsizetype end = CompleteLinesEnd(pending_);
  *lines = DecodeLogText(pending_.left(end));
  pending_.remove(0, end);
  return restart ? Read::Restarted : Read::Appended;
}

}  // namespace ui
