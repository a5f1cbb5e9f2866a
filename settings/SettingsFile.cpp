/*
 * Parses key=value settings text into a SettingsFile, one line at a time, and chooses where the
 * config file and images go. It uses the program folder unless the config file is missing there or
 * the folder is not writable; then it uses the user's folders.
 */
#include "settings/SettingsFile.h"

#include <cctype>
#include <utility>

namespace settings {
namespace {

// Trims only space characters, not tabs; an all-space string gives an empty view.
std::string_view TrimSpaces(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void ApplyLine(std::string_view line, char separator, SettingsFile& file) {
  // The '#' test runs before any trimming, so only a '#' in the first column marks a comment.
  if (line.empty() || line.front() == '#') return;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string key = Upper(TrimSpaces(line.substr(0, equals)));
  const std::string_view value = TrimSpaces(line.substr(equals + 1));
  if (key == "IMAGE_PATH") {
    // An empty value names no folder: keep the one there is.
    if (value.empty()) return;
    std::string folder(value);
    // The folder always ends in a separator, so a file name can be appended directly; a trailing
    // '/' is accepted too.
    if (folder.back() != separator && folder.back() != '/') folder += separator;
    file.imagePath = std::move(folder);
  } else if (key == "SCREENSHOT") {
    // Any value other than yes, in any case, including an empty one, turns the button off.
    file.screenshotButton = Upper(value) == "YES";
  } else if (key == "HISTORY" && !value.empty()) {
    file.history = std::string(value);
  } else {
    static const std::pair<const char*, std::optional<std::string> SettingsFile::*> kStation[] = {
        {"CALLSIGN", &SettingsFile::callsign}, {"LATITUDE", &SettingsFile::latitude},
        {"LONGITUDE", &SettingsFile::longitude}, {"NORAD_ID", &SettingsFile::noradId},
        {"SIDS_URL", &SettingsFile::sidsUrl},   {"FORWARD", &SettingsFile::forward}};
    // A later line with the same key overwrites an earlier one; an empty value is stored as an
    // empty string.
    for (const auto& [name, member] : kStation)
      if (key == name) file.*member = std::string(value);
  }
}

}  // namespace

Paths DefaultPaths(std::string_view programFolder, char separator) {
  std::string folder(programFolder);
  folder += separator;
  return {folder, folder + std::string(kConfigFileName)};
}

Paths ChoosePaths(const Places& places, char separator, const PlaceChecks& checks) {
  Paths paths = DefaultPaths(places.programFolder, separator);
  if (!places.userConfigFolder.empty() && !checks.exists(paths.ConfigPath))
    paths.ConfigPath = places.userConfigFolder + separator + std::string(kConfigFileName);
  if (!places.userPicturesFolder.empty() && !checks.folderWritable(places.programFolder)) {
    paths.ImagePath = places.userPicturesFolder + separator;
    paths.makeImagePath = true;
  }
  return paths;
}

SettingsFile ParseSettings(std::string_view text, char separator) {
  SettingsFile file;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Skipping a UTF-8 byte order mark lets the first key match.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ApplyLine(line, separator, file);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return file;
}

}  // namespace settings
