#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace ui {

// What the windows remember between runs (the History window's parameters,
// ...): window.ini beside the per-user conf.ini, so one folder holds all
// that the program keeps of the user's choices.
inline std::unique_ptr<QSettings> WindowSettings() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kvlorb4-cw";
  return std::make_unique<QSettings>(folder + "/window.ini", QSettings::IniFormat);
}

}  // namespace ui
