#include "settings/SettingsLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace settings {

QString ProgramFolder() { return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()); }

Loaded Load(const QString& programFolder) {
  const char separator = QDir::separator().toLatin1();
  Loaded loaded{DefaultPaths(programFolder.toStdString(), separator), std::nullopt, std::nullopt};
  QFile file(QString::fromStdString(loaded.paths.ConfigPath));
  if (!file.open(QIODevice::ReadOnly)) return loaded;
  const QByteArray text = file.readAll();
  const SettingsFile settings =
      ParseSettings(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), separator);
  if (settings.imagePath) loaded.paths.ImagePath = *settings.imagePath;
  loaded.screenshotButton = settings.screenshotButton;
  loaded.history = settings.history;
  return loaded;
}

}  // namespace settings
