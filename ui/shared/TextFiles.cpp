/*
 * Reads beacon logs and writes whole files. ReadBeaconLog opens with OpenLog, checks the
 * descriptor's type, reads with ReadLogBytes under the size cap and decodes with DecodeLogText;
 * ReadLogBytes also serves callers holding a pipe and a cancel descriptor. WriteWholeFile goes
 * through QSaveFile, so the target changes only on a complete write.
 */
#include "ui/shared/TextFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

namespace ui {

QString DecodeLogText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8.decode(bytes);
  // hasError is checked after the whole buffer is decoded; Latin-1 maps every byte to a character,
  // so the fallback cannot fail.
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

int OpenLog(const QString& path, QString* error) {
  // O_NONBLOCK keeps open from waiting for a pipe's writer; fstat then examines this same
  // descriptor, so the folder test sees what was opened.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  if (S_ISDIR(status.st_mode)) {
    *error = QObject::tr("it is a folder");
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<QByteArray> ReadLogBytes(int fd, int cancel, QString* error) {
  const QString tooLarge = QObject::tr("it is larger than %1 MiB").arg(kMaxBeaconLogBytes / (1024 * 1024));
  struct stat status {};
  // Only a regular file's size is known in advance; devices and pipes are capped while reading
  // below.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > kMaxBeaconLogBytes) {
    *error = tooLarge;
    return std::nullopt;
  }
  QByteArray bytes;
  char block[64 * 1024];
  for (;;) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {cancel, POLLIN, 0}};
    // Timeout -1 waits without limit; with no cancel descriptor only the log is polled.
    if (::poll(waits, cancel >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      *error = QString::fromLocal8Bit(std::strerror(errno));
      return std::nullopt;
    }
    if (cancel >= 0 && waits[1].revents != 0) {
      error->clear();
      return std::nullopt;
    }
    const ssize_t n = ::read(fd, block, sizeof block);
    // Zero means end of file, or a pipe whose writer has closed it.
    if (n == 0) return bytes;
    if (n < 0) {
      // EAGAIN means the non-blocking descriptor had nothing after all; poll waits again.
      if (errno == EAGAIN || errno == EINTR) continue;
      *error = QString::fromLocal8Bit(std::strerror(errno));
      return std::nullopt;
    }
    bytes.append(block, n);
    if (bytes.size() > kMaxBeaconLogBytes) {
      *error = tooLarge;
      return std::nullopt;
    }
  }
}

std::optional<QString> ReadBeaconLog(const QString& path, QString* error) {
  const int fd = OpenLog(path, error);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<QByteArray> bytes;
  if (::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
    *error = QObject::tr("it is a pipe");
  else
    bytes = ReadLogBytes(fd, -1, error);
  ::close(fd);
  if (!bytes) return std::nullopt;
  return DecodeLogText(*bytes);
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  // write() only fills a buffer, and commit() may rename a file whose last
  // part never reached the disk: the flush is where a full disk shows.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
      file.error() != QFileDevice::NoError) {
    *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace ui
