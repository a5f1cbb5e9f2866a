/*
 * Works out where the settings file and screenshots go, then reads and applies that settings file.
 * Load takes the folders from UserPlaces and the file-system checks from SystemChecks (or ones the
 * caller passes) and lets ChoosePaths pick both paths. It then reads the chosen file through
 * ReadSettingsFile and lets an IMAGE_PATH from the file replace the chosen image folder.
 * HistoryPath later turns the file's HISTORY value into the path of the history file.
 */
#include "settings/SettingsLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace settings {
namespace {

QString FromStd(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string ToStd(const QString& s) { return s.toStdString(); }

// A user folder of this program inside `base`, or nothing without a base.
std::string UserFolder(const QString& base) {
  // An empty base means Qt knows no such location; the empty result is a folder ChoosePaths never
  // chooses.
  if (base.isEmpty()) return {};
  return ToStd(QDir::toNativeSeparators(base + '/' + FromStd(kUserFolderName)));
}

// The bytes of a settings file, or nothing. Only a regular file is opened:
// a FIFO would block the start, a device could be endless.
std::optional<QByteArray> ReadSettingsFile(const QString& path, QString* problem) {
  const QFileInfo info(path);
  // A missing file leaves `problem` empty, so the chosen defaults stand without any message.
  if (!info.exists()) return std::nullopt;
  const QString limit = QCoreApplication::translate("settings", "%1 KiB").arg(kMaxSettingsBytes / 1024);
  if (!info.isFile()) {
    *problem = QCoreApplication::translate("settings", "Settings not read: %1 is not a regular file").arg(path);
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *problem = QCoreApplication::translate("settings", "Settings not read: %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  // Read one byte past the limit: the size on record may have changed.
  QByteArray bytes = file.read(static_cast<qint64>(kMaxSettingsBytes) + 1);
  // Since up to one byte past the limit was read, more than kMaxSettingsBytes here proves the file
  // is too large. With the 64 KiB limit, a 65536-byte file passes and 65537 bytes are refused.
  if (bytes.size() > static_cast<qsizetype>(kMaxSettingsBytes)) {
    *problem = QCoreApplication::translate("settings", "Settings not read: %1 is larger than %2").arg(path, limit);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

QString ProgramFolder() { return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()); }

Places UserPlaces(const QString& programFolder) {
  return {ToStd(programFolder), UserFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
          UserFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))};
}

PlaceChecks SystemChecks() {
  return {[](const std::string& path) { return QFileInfo::exists(FromStd(path)); },
          [](const std::string& folder) {
            const QFileInfo info(FromStd(folder));
            return info.isDir() && info.isWritable();
          }};
}

Loaded Load(const Places& places, const PlaceChecks& checks) {
  // QDir::separator() is '/' on Unix and '\\' on Windows; ParseSettings appends it to an
  // IMAGE_PATH value that lacks a final separator.
  const char separator = QDir::separator().toLatin1();
  // The members follow the order of Loaded: paths, screenshotButton, problem, history, file.
  Loaded loaded{ChoosePaths(places, separator, checks), std::nullopt, QString(), std::nullopt, {}};
  const std::optional<QByteArray> text = ReadSettingsFile(FromStd(loaded.paths.ConfigPath), &loaded.problem);
  if (!text) return loaded;
  const SettingsFile settings =
      ParseSettings(std::string_view(text->constData(), static_cast<std::size_t>(text->size())), separator);
  if (settings.imagePath) {
    loaded.paths.ImagePath = *settings.imagePath;
    // A folder named in the file is used as it stands and is not created.
    loaded.paths.makeImagePath = false;
  }
  loaded.screenshotButton = settings.screenshotButton;
  loaded.history = settings.history;
  loaded.file = settings;
  return loaded;
}

std::optional<QString> HistoryPath(const std::optional<std::string>& setting, const QString& settingsFolder) {
  if (!setting)
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" + FromStd(kUserFolderName) +
           "/history.sqlite3";
  const QString given = QString::fromStdString(*setting);
  if (given.compare("off", Qt::CaseInsensitive) == 0) return std::nullopt;
  // An absolute value is kept as it is. A relative one such as "h.db" with a settingsFolder of
  // "/opt/x" becomes "/opt/x/h.db".
  return QDir(settingsFolder).absoluteFilePath(given);
}

// Load against this user's real folders and the real file system.
Loaded Load(const QString& programFolder) { return Load(UserPlaces(programFolder), SystemChecks()); }

}  // namespace settings
