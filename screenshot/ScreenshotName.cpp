/*
 * Each name is the folder, taken as given with no separator added, then "kvlorb4_cw_", zero-padded
 * date or time digits and an extension; the PNG name and the converter's arguments follow from
 * these names.
 */
#include "screenshot/ScreenshotName.h"

#include <cstdio>

namespace screenshot {

std::string DatedFileName(std::string_view folder, Date date, std::string_view extension) {
  char digits[16];
  // Two, two and four digits for in-range values; a wider value lengthens the text, and snprintf
  // cuts it at the buffer's end.
  std::snprintf(digits, sizeof digits, "%02d%02d%04d", date.day, date.month, date.year);
  std::string name(folder);
  name += "kvlorb4_cw_";
  name += digits;
  name += extension;
  return name;
}

std::string FileName(std::string_view imagePath, Date date) { return DatedFileName(imagePath, date, ".bmp"); }

std::string RecordingFileName(std::string_view folder, UtcTime start) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d_%02d%02d%02d", start.year, start.month, start.day, start.hour,
                start.minute, start.second);
  std::string name(folder);
  name += "kvlorb4_cw_";
  name += digits;
  name += ".flac";
  return name;
}

std::string PngName(std::string_view bmpName) {
  std::string png(bmpName);
  // Searching on from at + 3 passes the replaced text, so every lower-case "bmp" is replaced,
  // including any in the folder part.
  for (auto at = png.find("bmp"); at != std::string::npos; at = png.find("bmp", at + 3)) png.replace(at, 3, "png");
  return png;
}

std::vector<std::string> ConverterArguments(std::string_view bmpFile) {
  return {"-out", "png", "-colors", "256", "-quiet", "-D", std::string(bmpFile)};
}

}  // namespace screenshot
