// `kvlorb4-cw [FILE]`: what the command line asks for, and the program's
// answer to arguments it cannot use.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <ostream>

#include "RecordingDialogs.h"
#include "OpenFinishes.h"
#include "ui/main/CommandLine.h"
#include "ui/shared/Controls.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"

namespace {

// The arguments after the program name, the expected file, whether help is asked for, and whether
// any error is expected.
struct LineCase {
  const char* name;
  QStringList arguments;
  QString file;
  bool help;
  bool error;
};

// Lets gtest show each case by its name in test names and failure messages.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, NamesTheFileToOpen) {
  const LineCase& c = GetParam();
  // The program name is prepended so the cases hold only the arguments.
  const ui::CommandLine line = ui::ParseCommandLine(QStringList{"kvlorb4-cw"} + c.arguments);
  EXPECT_EQ(line.file, c.file);
  EXPECT_EQ(line.help, c.help);
  // Only whether an error is present is compared, not its wording.
  EXPECT_EQ(!line.error.isEmpty(), c.error) << line.error.toStdString();
}

// FileUrl expects %20 decoded to a space and the file: URL turned into a path. PathWithHash
// expects '#' in a plain path to be kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(LineCase{"Nothing", {}, "", false, false},
                    LineCase{"Path", {"/home/ham/pass 12.txt"}, "/home/ham/pass 12.txt", false, false},
                    LineCase{"RelativePath", {"pass.txt"}, "pass.txt", false, false},
                    LineCase{"PathWithHash", {"logs/#3.txt"}, "logs/#3.txt", false, false},
                    LineCase{"FileUrl", {"file:///home/ham/pass%2012.txt"}, "/home/ham/pass 12.txt", false, false},
                    LineCase{"Help", {"--help"}, "", true, false},
                    LineCase{"TwoFiles", {"a.txt", "b.txt"}, "", false, true},
                    LineCase{"UnknownOption", {"--frobnicate"}, "", false, true}));

TEST(CommandLine, HelpAndWrongArgumentsAnswerWithoutAWindow) {
  QProcess program;
  // KVL_CW_BIN is the executable run here as a separate process, so no window of this test is
  // involved.
  program.start(KVL_CW_BIN, {"--help"});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAllStandardOutput().contains("[FILE]"));

  program.start(KVL_CW_BIN, {"a.txt", "b.txt"});
  ASSERT_TRUE(program.waitForFinished(20000));
  // Two files end with exit code 2 and a message on standard error.
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_TRUE(program.readAllStandardError().contains("Only one file"));
}

TEST(CommandLine, TheNamedFileOpensAsFileOpenWouldOpenIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("pass.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n12:35 0 qz9kvx kvlorb4 0 4.18v\n");
  file.close();
  ui::ProgramState module;
  RecordingDialogs dialogs;
  ui::MainWindow form(module, dialogs);
  // Goes through ParseCommandLine, so the file: URL is turned back into the path before openFile.
  form.openFile(ui::ParseCommandLine({"kvlorb4-cw", QUrl::fromLocalFile(path).toString()}).file);
  ASSERT_TRUE(OpenFinishes(form));
  // The file holds two lines and opens on the first frame.
  EXPECT_EQ(form.findChild<QLineEdit*>("frameCounter")->text(), "#1 / 2");
  EXPECT_TRUE(dialogs.boxes.empty());

  form.openFile(dir.filePath("missing.txt"));
  ASSERT_TRUE(OpenFinishes(form));
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  // A missing file gives one message box naming it.
  EXPECT_TRUE(dialogs.boxes[0].text.startsWith("Cannot open " + dir.filePath("missing.txt")));
}

}  // namespace
