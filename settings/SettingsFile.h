#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The optional settings file "conf.ini": lines of KEY=VALUE, read in order
// so a key given twice takes its last value.
namespace settings {

inline constexpr std::string_view kConfigFileName = "conf.ini";
// The folder of this program in the user's configuration and pictures folders.
inline constexpr std::string_view kUserFolderName = "kvlorb4-cw";
// A settings file is a few lines; anything larger is not one.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// The two paths the program starts with: screenshots go into the program's
// folder, and the settings file lies there.
struct Paths {
  std::string ImagePath;   // a folder, ending in `separator`
  std::string ConfigPath;  // the settings file
  // ImagePath is a folder of this program in the user's pictures, made when
  // the first screenshot goes there.
  bool makeImagePath = false;
};

Paths DefaultPaths(std::string_view programFolder, char separator);

// The folders the program may keep its settings and screenshots in, each
// without a final separator.
struct Places {
  std::string programFolder;
  std::string userConfigFolder;    // e.g. ~/.config/kvlorb4-cw
  std::string userPicturesFolder;  // e.g. ~/Pictures/kvlorb4-cw
};

// What the file system says about a path.
struct PlaceChecks {
  std::function<bool(const std::string&)> exists;
  std::function<bool(const std::string&)> folderWritable;
};

// The paths for a copy beside its settings and one installed for every
// user: "conf.ini" beside the program when there is one, else the user's;
// screenshots into the program's folder when it can be written, else into
// the user's pictures. An empty user folder is never chosen.
Paths ChoosePaths(const Places& places, char separator, const PlaceChecks& checks);

// What a settings file says; a key it does not give stays unset.
struct SettingsFile {
  std::optional<std::string> imagePath;  // "IMAGE_PATH", ending in a separator
  std::optional<bool> screenshotButton;  // "SCREENSHOT": YES shows the "S" button
  std::optional<std::string> history;    // "HISTORY": the history's file, or "off" (any case)
  // The station's settings for forwarding frames, as written; forward/
  // checks them.
  std::optional<std::string> callsign;   // "CALLSIGN"
  std::optional<std::string> latitude;   // "LATITUDE", decimal degrees, north positive
  std::optional<std::string> longitude;  // "LONGITUDE", decimal degrees, east positive
  std::optional<std::string> noradId;    // "NORAD_ID"
  std::optional<std::string> sidsUrl;    // "SIDS_URL"
  std::optional<std::string> forward;    // "FORWARD": on or off
};

// Reads the text of a settings file. Lines end in LF or CR LF. Empty lines
// and lines whose first character is "#" are comments; a line without "="
// is ignored. Keys, and the value of SCREENSHOT, match without regard to
// case; the IMAGE_PATH value keeps its case, and gets `separator` at its end
// when it has none ("/" or `separator` both count). Only spaces are trimmed
// around keys and values. A UTF-8 byte-order mark at the start, as Windows
// editors write, is not part of the first line.
SettingsFile ParseSettings(std::string_view text, char separator);

}  // namespace settings
