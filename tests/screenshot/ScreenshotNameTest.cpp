/*
 * Checks how names are built from a folder, used unchanged as a prefix, a fixed stem and a date or
 * start time, and how a screenshot name is turned into a PNG name and a converter argument list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screenshot/ScreenshotName.h"

TEST(ScreenshotName, IsTheFolderThePrefixAndTheDate) {
  EXPECT_EQ(screenshot::FileName("C:\\SHOTS\\", {5, 3, 2023}), "C:\\SHOTS\\kvlorb4_cw_05032023.bmp");
  EXPECT_EQ(screenshot::FileName("/home/ham/", {20, 8, 2022}), "/home/ham/kvlorb4_cw_20082022.bmp");
  // An empty folder gives the bare name, and year 999 is padded to four digits, as 0999.
  EXPECT_EQ(screenshot::FileName("", {31, 12, 999}), "kvlorb4_cw_31120999.bmp");
  EXPECT_EQ(screenshot::DatedFileName("/srv/", {1, 2, 2024}, ".csv"), "/srv/kvlorb4_cw_01022024.csv");
}

TEST(ScreenshotName, RecordingIsTheFolderThePrefixAndTheStartToTheSecond) {
  // Fields run year, month, day, hour, minute, second, each padded: 9, 5, 7 give 090507.
  EXPECT_EQ(screenshot::RecordingFileName("/home/ham/", {2026, 12, 13, 9, 5, 7}),
            "/home/ham/kvlorb4_cw_20261213_090507.flac");
  EXPECT_EQ(screenshot::RecordingFileName("", {2027, 1, 1, 23, 59, 59}), "kvlorb4_cw_20270101_235959.flac");
}

TEST(ScreenshotName, PngNameReplacesEveryLowerCaseBmp) {
  EXPECT_EQ(screenshot::PngName("C:\\SHOTS\\kvlorb4_cw_05032023.bmp"), "C:\\SHOTS\\kvlorb4_cw_05032023.png");
  // Every lower-case bmp is replaced, even inside a folder name, while upper-case BMP stays.
  EXPECT_EQ(screenshot::PngName("/home/bmpfan/kvlorb4_cw_05032023.bmp"), "/home/pngfan/kvlorb4_cw_05032023.png");
  EXPECT_EQ(screenshot::PngName("/BMP/bmpbmp.bmp"), "/BMP/pngpng.png");
}

TEST(ScreenshotName, ConverterGetsTheFileAsOneArgument) {
  // A path with a space, $( ) and ; stays one element, last in the list.
  const std::vector<std::string> expected{"-out", "png", "-colors", "256", "-quiet", "-D", "/my shots/$(x);.bmp"};
  EXPECT_EQ(screenshot::ConverterArguments("/my shots/$(x);.bmp"), expected);
  EXPECT_EQ(screenshot::kConverter, "nconvert");
}
