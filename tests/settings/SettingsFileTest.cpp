/*
 * ParseSettings reads KEY=VALUE lines into optional fields, appending the given separator to an
 * image path that lacks one. ChoosePaths picks the image and config locations from a program
 * folder, a config folder and a pictures folder, asking two injected checks whether a config file
 * exists and whether a folder is writable. The cases pin down the parsing rules: case-insensitive
 * keys, trimming of spaces only, a leading # for comments, the last value winning, any line ending
 * and a byte order mark at the very start.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/SettingsFile.h"

using settings::ParseSettings;

// Each optional is what the parse should leave: nullopt means no line set that field.
struct SettingsCase {
  const char* name;
  std::string text;
  std::optional<std::string> imagePath;
  std::optional<bool> screenshotButton;
};

// Lets gtest print the case's name in failure messages instead of its bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFileTest, ReadsKeysAndValues) {
  const auto& c = GetParam();
  const settings::SettingsFile file = ParseSettings(c.text, '/');
  EXPECT_EQ(file.imagePath, c.imagePath);
  EXPECT_EQ(file.screenshotButton, c.screenshotButton);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsFileTest,
    testing::Values(
        SettingsCase{"Empty", "", std::nullopt, std::nullopt},
        SettingsCase{"ScreenshotNo", "SCREENSHOT=no", std::nullopt, false},
        SettingsCase{"ScreenshotYesAnyCaseAndSpaces", "screenshot = yes", std::nullopt, true},
        SettingsCase{"ScreenshotAnythingElseHides", "SCREENSHOT=yes please", std::nullopt, false},
        SettingsCase{"OnlySpacesAreTrimmed", "SCREENSHOT=\tYES", std::nullopt, false},
        SettingsCase{"ImagePathKeepsItsCase", "IMAGE_PATH = /home/ham/Shots/", "/home/ham/Shots/", std::nullopt},
        SettingsCase{"ImagePathGetsAFinalSeparator", "image_path=/home/ham/Shots", "/home/ham/Shots/", std::nullopt},
        SettingsCase{"ValueKeepsLaterEquals", "IMAGE_PATH=/srv/a=b/", "/srv/a=b/", std::nullopt},
        SettingsCase{"EmptyImagePathNamesNoFolder", "IMAGE_PATH=   ", std::nullopt, std::nullopt},
        SettingsCase{"HashStartsAComment", "# IMAGE_PATH=/x/\n#SCREENSHOT=no", std::nullopt, std::nullopt},
        SettingsCase{"SpaceBeforeHashMakesAnUnknownKey", " # IMAGE_PATH=/x/", std::nullopt, std::nullopt},
        SettingsCase{"LineWithoutEqualsIsIgnored", "IMAGE_PATH\nSCREENSHOT", std::nullopt, std::nullopt},
        SettingsCase{"UnknownKeysAreIgnored", "COLOR=red\nIMAGE=/x/", std::nullopt, std::nullopt},
        SettingsCase{"LastValueWins", "SCREENSHOT=no\nIMAGE_PATH=/a/\nSCREENSHOT=YES\nIMAGE_PATH=/b/", "/b/", true},
        SettingsCase{"CrLfLineEnds", "IMAGE_PATH=/x\r\nSCREENSHOT=no\r\n", "/x/", false},
        SettingsCase{"ByteOrderMarkIsNotPartOfTheFirstKey", "\xEF\xBB\xBFSCREENSHOT=no\r\nIMAGE_PATH=/x", "/x/", false},
        SettingsCase{"ByteOrderMarkOnlyAtTheStart", "SCREENSHOT=no\n\xEF\xBB\xBFSCREENSHOT=yes", std::nullopt, false}));

TEST(SettingsFile, UsesThePlatformSeparator) {
  EXPECT_EQ(ParseSettings("IMAGE_PATH = d:\\shots", '\\').imagePath, "d:\\shots\\");
  // A path already ending in the separator does not get a second one.
  EXPECT_EQ(ParseSettings("IMAGE_PATH = d:\\shots\\", '\\').imagePath, "d:\\shots\\");
  const settings::Paths paths = settings::DefaultPaths("/opt/kvlorb4", '/');
  EXPECT_EQ(paths.ImagePath, "/opt/kvlorb4/");
  EXPECT_EQ(paths.ConfigPath, "/opt/kvlorb4/conf.ini");
  EXPECT_EQ(settings::DefaultPaths("C:\\KVL", '\\').ConfigPath, "C:\\KVL\\conf.ini");
}

struct PlacesCase {
  const char* name;
  bool confIniBesideProgram;
  bool programFolderWritable;
  std::string imagePath;
  std::string configPath;
  bool makeImagePath;
};

void PrintTo(const PlacesCase& c, std::ostream* os) { *os << c.name; }

class ChoosePathsTest : public testing::TestWithParam<PlacesCase> {};

TEST_P(ChoosePathsTest, PrefersTheProgramsFolderWhereItWorks) {
  const auto& c = GetParam();
  // Fields in order: the program's folder, the user's config folder and the user's pictures
  // folder.
  const settings::Places places{"/usr/local/bin", "/home/ham/.config/kvlorb4-cw", "/home/ham/Pictures/kvlorb4-cw"};
  std::vector<std::string> asked;
  const settings::PlaceChecks checks{
      [&](const std::string& path) {
        asked.push_back(path);
        return c.confIniBesideProgram && path == "/usr/local/bin/conf.ini";
      },
      [&](const std::string& folder) { return c.programFolderWritable && folder == "/usr/local/bin"; }};
  const settings::Paths paths = settings::ChoosePaths(places, '/', checks);
  EXPECT_EQ(paths.ImagePath, c.imagePath);
  EXPECT_EQ(paths.ConfigPath, c.configPath);
  EXPECT_EQ(paths.makeImagePath, c.makeImagePath);
  // Exactly one existence probe, whatever the layout.
  EXPECT_EQ(asked, std::vector<std::string>{"/usr/local/bin/conf.ini"});
}

// A conf.ini beside the program is used wherever it is; images go beside the program only when its
// folder is writable, otherwise to the pictures folder with makeImagePath set.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChoosePathsTest,
    testing::Values(PlacesCase{"CopyBesideItsSettings", true, true, "/usr/local/bin/", "/usr/local/bin/conf.ini",
                               false},
                    PlacesCase{"WritableCopyWithoutSettings", false, true, "/usr/local/bin/",
                               "/home/ham/.config/kvlorb4-cw/conf.ini", false},
                    PlacesCase{"InstalledCopyRunByAUser", false, false, "/home/ham/Pictures/kvlorb4-cw/",
                               "/home/ham/.config/kvlorb4-cw/conf.ini", true},
                    PlacesCase{"InstalledCopyWithSettingsBesideIt", true, false, "/home/ham/Pictures/kvlorb4-cw/",
                               "/usr/local/bin/conf.ini", true}));

TEST(ChoosePaths, WithoutUserFoldersKeepsTheProgramsFolder) {
  const settings::PlaceChecks none{[](const std::string&) { return false; }, [](const std::string&) { return false; }};
  // With empty user folders and both checks false, everything stays in the program's folder and no
  // folder is to be made.
  const settings::Paths paths = settings::ChoosePaths({"/opt/kvl", "", ""}, '/', none);
  EXPECT_EQ(paths.ImagePath, "/opt/kvl/");
  EXPECT_EQ(paths.ConfigPath, "/opt/kvl/conf.ini");
  EXPECT_FALSE(paths.makeImagePath);
}

TEST(SettingsFile, HistoryNamesAFileAsGiven) {
  const struct {
    const char* text;
    std::optional<std::string> history;
  } cases[] = {
      {"HISTORY = /home/ham/My History.sqlite3", "/home/ham/My History.sqlite3"},
      {"history=Off", "Off"},
      {"HISTORY=   ", std::nullopt},
      {"HISTORY=a\r\nHISTORY=b\r\n", "b"},
  };
  // A history value is kept as given, with spaces and case and no separator added; a blank one
  // gives nullopt and a later line wins.
  for (const auto& c : cases) EXPECT_EQ(ParseSettings(c.text, '/').history, c.history) << c.text;
}
