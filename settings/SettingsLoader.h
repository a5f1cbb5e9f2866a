#pragma once

#include <QString>

#include "settings/SettingsFile.h"

namespace settings {

// The folder that holds the running program, without a final separator.
QString ProgramFolder();

// The settings of the program in `programFolder`: its default paths, then
// whatever its "conf.ini" says. A missing or unreadable file leaves the
// defaults and says nothing.
struct Loaded {
  Paths paths;
  std::optional<bool> screenshotButton;
  std::optional<std::string> history;  // as the file gives it
};
Loaded Load(const QString& programFolder);

}  // namespace settings
