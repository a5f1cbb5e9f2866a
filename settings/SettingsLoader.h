#pragma once

#include <QString>

#include "settings/SettingsFile.h"

namespace settings {

// The folder that holds the running program, without a final separator.
QString ProgramFolder();

// The program's folder and this user's configuration and pictures folders
// for it ($XDG_CONFIG_HOME/kvlorb4-cw, the pictures folder/kvlorb4-cw).
Places UserPlaces(const QString& programFolder);
// What the file system says; a folder counts as writable when this user may
// create files in it.
PlaceChecks SystemChecks();

// The settings of the program: the paths ChoosePaths gives, then whatever
// the chosen "conf.ini" says. A missing file leaves the defaults and says
// nothing; one that is not a regular file, is larger than kMaxSettingsBytes
// or cannot be read leaves them too, and `problem` says why.
struct Loaded {
  Paths paths;
  std::optional<bool> screenshotButton;
  QString problem;
  std::optional<std::string> history;  // as the file gives it
  SettingsFile file;                   // every key the file gives, as it gives it
};
Loaded Load(const Places& places, const PlaceChecks& checks);

// The frame history's file: `setting` (the HISTORY key) when given, relative
// to `settingsFolder`; nothing when it is "off" (any case); otherwise
// history.sqlite3 in the per-user data folder.
std::optional<QString> HistoryPath(const std::optional<std::string>& setting, const QString& settingsFolder);
Loaded Load(const QString& programFolder);

}  // namespace settings
