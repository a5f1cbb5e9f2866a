#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ui {

// Logs larger than this are not opened: the input box would hold them all.
inline constexpr qint64 kMaxBeaconLogBytes = 16 * 1024 * 1024;

// Log bytes as text: UTF-8 when they are valid UTF-8, Latin-1 otherwise.
QString DecodeLogText(const QByteArray& bytes);

// Opens a log for reading once, without waiting: a pipe opens at once even
// with no writer yet. A folder is refused. Returns the descriptor, or -1
// with `error` set.
int OpenLog(const QString& path, QString* error);

// The bytes of an opened log (any type: file, device, pipe) to its end,
// reading at most kMaxBeaconLogBytes: a device that never ends, such as
// /dev/zero, is "too large" like a large file. A pipe is read as standard
// input is, until its writer closes it; `cancel` (a descriptor, or -1) that
// becomes readable ends the wait, with nothing returned and `error` empty.
std::optional<QByteArray> ReadLogBytes(int fd, int cancel, QString* error);

// The text of a beacon log: UTF-8 when the file is valid UTF-8, Latin-1
// otherwise, so an old log with accented letters still opens. Nothing, and
// `error` says why, when the file cannot be read or is too large. It reads
// on the calling thread, so it refuses a pipe, which may wait for its
// writer (LogReader reads those).
std::optional<QString> ReadBeaconLog(const QString& path, QString* error);

// Writes `bytes` to `path` through a temporary file beside it, renamed over
// `path` only once complete, so a failed write never leaves half a file.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace ui
