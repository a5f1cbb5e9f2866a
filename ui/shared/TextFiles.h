#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ui {

// Logs larger than this are not opened: the input box would hold them all.
inline constexpr qint64 kMaxBeaconLogBytes = 16 * 1024 * 1024;

// Log bytes as text: UTF-8 when they are valid UTF-8, Latin-1 otherwise.
QString DecodeLogText(const QByteArray& bytes);

// The text of a beacon log: UTF-8 when the file is valid UTF-8, Latin-1
// otherwise, so an old log with accented letters still opens. Nothing, and
// `error` says why, when the file cannot be read or is too large.
std::optional<QString> ReadBeaconLog(const QString& path, QString* error);

// Writes `bytes` to `path` through a temporary file beside it, renamed over
// `path` only once complete, so a failed write never leaves half a file.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace ui
