#pragma once

#include <optional>
#include <string>
#include <string_view>

// The optional settings file "conf.ini" beside the program: lines of
// KEY=VALUE, read in order so a key given twice takes its last value.
namespace settings {

inline constexpr std::string_view kConfigFileName = "conf.ini";

// The two paths the program starts with: screenshots go into the program's
// folder, and the settings file lies there.
struct Paths {
  std::string ImagePath;   // a folder, ending in `separator`
  std::string ConfigPath;  // the settings file
};

Paths DefaultPaths(std::string_view programFolder, char separator);

// What a settings file says; a key it does not give stays unset.
struct SettingsFile {
  std::optional<std::string> imagePath;  // "IMAGE_PATH", ending in a separator
  std::optional<bool> screenshotButton;  // "SCREENSHOT": YES shows the "S" button
  std::optional<std::string> history;    // "HISTORY": the history's file, or "off" (any case)
};

// Reads the text of a settings file. Lines end in LF or CR LF. Empty lines
// and lines whose first character is "#" are comments; a line without "="
// is ignored. Keys, and the value of SCREENSHOT, match without regard to
// case; the IMAGE_PATH value keeps its case, and gets `separator` at its end
// when it has none ("/" or `separator` both count). Only spaces are trimmed
// around keys and values.
SettingsFile ParseSettings(std::string_view text, char separator);

}  // namespace settings
