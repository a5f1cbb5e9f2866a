#pragma once

#include <string>
#include <string_view>
#include <vector>

// Names and the converter's command for the window screenshot.
namespace screenshot {

struct Date {
  int day;
  int month;
  int year;
};

// `folder`, "kvlorb4_cw_", the date as DDMMYYYY and `extension`: the name
// of the day's file of one kind.
std::string DatedFileName(std::string_view folder, Date date, std::string_view extension);

// The day's screenshot in `imagePath`, with ".bmp": a later screenshot of
// the same day replaces the earlier one.
std::string FileName(std::string_view imagePath, Date date);

struct UtcTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

// `folder`, "kvlorb4_cw_", the start as YYYYMMDD_HHMMSS and ".flac": the
// recording of a pass. Unlike the day's screenshot, every pass gets a file
// of its own.
std::string RecordingFileName(std::string_view folder, UtcTime start);

// The PNG the converter makes: the file name with every "bmp" (lower case)
// replaced by "png".
std::string PngName(std::string_view bmpName);

// The converter, found on the program search path, and its arguments:
// "nconvert -out png -colors 256 -quiet -D FILE" (-D removes the bitmap once
// converted). The file name is one argument, whatever characters it holds.
inline constexpr std::string_view kConverter = "nconvert";
std::vector<std::string> ConverterArguments(std::string_view bmpFile);

}  // namespace screenshot
