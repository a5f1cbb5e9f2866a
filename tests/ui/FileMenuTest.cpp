// Opening and dropping beacon logs, and exporting the frames as CSV.

#include <gtest/gtest.h>

#include <thread>
#include <sys/stat.h>

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include "FileSizeLimit.h"
#include "RecordingDialogs.h"
#include "OpenFinishes.h"
#include "screenshot/ScreenshotName.h"
#include "ui/chart/ChartControl.h"
#include "ui/shared/Controls.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/TextFiles.h"

namespace {

// Four CR LF lines; the tests expect the first, second and fourth to become frames and the third,
// which has no beacon data, to raise the one format box.
const QByteArray kLog =
    "12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\r\n"
    "0 qz9kvx kvlorb4 1 4.15v 0.20a 11.00d eeeeetettte\r\n"
    "12:40 no signal\r\n"
    "de xyz 1 qz9kvx kvlorb4 2 4.05v 0.20a 9.5d tttttttttte\r\n";

// form is declared last, so it is built after the module and dialogs it holds by reference and
// destroyed before them.
class FileMenuTest : public testing::Test {
 protected:
  // A failed open is only recorded as a failed expectation. The QFile closes when it leaves scope,
  // so the bytes are on disk before the caller uses the path.
  QString write(const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  ui::MultiLineTextBox* input() { return form.findChild<ui::MultiLineTextBox*>("inputBox"); }
  QAction* action(const char* name) { return form.findChild<QAction*>(name); }
  QString counter() { return form.findChild<QLineEdit*>("frameCounter")->text(); }

  QTemporaryDir dir;
  ui::ProgramState module;
  // The window's file dialogs answer with fileToOpen and fileToSave, and its message boxes and
  // proposed names are recorded in boxes and proposedNames. An empty fileToOpen acts as a
  // cancelled dialog.
  RecordingDialogs dialogs;
  ui::MainWindow form{module, dialogs};
};

TEST_F(FileMenuTest, OpenPutsTheLogIntoTheInputAsIfPasted) {
  dialogs.fileToOpen = write("pass.txt", kLog);
  action("openAction")->trigger();
  ASSERT_TRUE(OpenFinishes(form));
  EXPECT_TRUE(input()->text().startsWith("12:34 0 qz9kvx"));
  EXPECT_EQ(counter(), "#1 / 3");
  ASSERT_EQ(dialogs.boxes.size(), 1u);  // the line without beacon data
  EXPECT_EQ(dialogs.boxes[0].title, "Wrong Format?");
}

// É is written first as the valid UTF-8 pair C3 89, then as the single byte C9. That byte is not
// valid UTF-8 and is read as Latin-1, so both must give the same text.
TEST_F(FileMenuTest, OpenReadsUtf8AndFallsBackToLatin1) {
  dialogs.fileToOpen = write("utf8.txt", "1\xc3\x89:34 0 qz9kvx kvlorb4 0 4.19v\n");
  action("openAction")->trigger();
  ASSERT_TRUE(OpenFinishes(form));
  EXPECT_EQ(input()->text(), QString::fromUtf8("1\xc3\x89:34 0 qz9kvx kvlorb4 0 4.19v\n"));

  dialogs.fileToOpen = write("latin1.txt", "1\xc9:34 0 qz9kvx kvlorb4 0 4.19v\n");
  action("openAction")->trigger();
  ASSERT_TRUE(OpenFinishes(form));
  EXPECT_EQ(input()->text(), QString::fromUtf8("1\xc3\x89:34 0 qz9kvx kvlorb4 0 4.19v\n"));
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FileMenuTest, AFileThatCannotBeOpenedLeavesTheInputAsItWas) {
  input()->setText("kept");
  dialogs.boxes.clear();
  const QString missing = dir.filePath("missing.txt");
  // The file is one byte over the window's limit. The expected message is matched as text, so it
  // must change along with kMaxBeaconLogBytes.
  const QString large = write("large.txt", QByteArray(ui::kMaxBeaconLogBytes + 1, 'e'));
  // A device without end would be read until memory ran out.
  const std::pair<QString, QString> cases[] = {
      {missing, missing}, {large, "larger than 16 MiB"}, {"/dev/zero", "larger than 16 MiB"}};
  for (const auto& [path, said] : cases) {
    // Cleared for each case so the size check counts only the box of this open.
    dialogs.boxes.clear();
    dialogs.fileToOpen = path;
    action("openAction")->trigger();
    ASSERT_TRUE(OpenFinishes(form));
    EXPECT_EQ(input()->text(), "kept");
    ASSERT_EQ(dialogs.boxes.size(), 1u) << path.toStdString();
    EXPECT_EQ(dialogs.boxes[0].title, "Error");
    EXPECT_TRUE(dialogs.boxes[0].text.contains(said)) << dialogs.boxes[0].text.toStdString();
  }

  // A cancelled dialog changes nothing either.
  dialogs.fileToOpen.clear();
  action("openAction")->trigger();
  EXPECT_EQ(input()->text(), "kept");
}

// A FIFO gives its reader nothing until a writer opens it. The edit made before the writer starts
// therefore shows that the pending read does not block the window.
TEST_F(FileMenuTest, AFifoIsReadLikeStandardInputWhileTheWindowGoesOn) {
  const QString fifo = dir.filePath("decoder.fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  dialogs.fileToOpen = fifo;
  action("openAction")->trigger();
  // Nobody writes yet: the window answers all the same.
  input()->setText("typed meanwhile");
  EXPECT_EQ(input()->text(), "typed meanwhile");
  // The writer's open waits for the reader, so it runs in its own thread. OpenFinishes is asserted
  // only after join, because an ASSERT that returned with the thread still joinable would end the
  // process in std::thread's destructor.
  std::thread writer([&] {
    QFile pipe(fifo);
    if (pipe.open(QIODevice::WriteOnly)) pipe.write(kLog);
  });
  const bool finished = OpenFinishes(form);
  writer.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(counter(), "#1 / 3");
  EXPECT_TRUE(input()->text().startsWith("12:34 0 qz9kvx"));
}

TEST_F(FileMenuTest, DroppingAFileOpensIt) {
  const QString path = write("pass.txt", kLog);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});

  // Onto the input box: the file is opened, its name is not typed in.
  QDragEnterEvent enterInput(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Drag and drop on a text box go to its viewport, and the drag enter must be accepted for a drop
  // to follow.
  QCoreApplication::sendEvent(input()->viewport(), &enterInput);
  EXPECT_TRUE(enterInput.isAccepted());
  QDropEvent onInput(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(input()->viewport(), &onInput);
  ASSERT_TRUE(OpenFinishes(form));
  EXPECT_EQ(counter(), "#1 / 3");
  // Default text-box drop handling would insert the URL as text; the file's lines must arrive
  // instead.
  EXPECT_FALSE(input()->text().contains(path));

  input()->setText("");
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent onWindow(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &onWindow);
  ASSERT_TRUE(OpenFinishes(form));
  EXPECT_EQ(counter(), "#1 / 3");
}

TEST_F(FileMenuTest, ExportWritesWhatTheBatchDecoderWrites) {
  EXPECT_FALSE(action("exportAction")->isEnabled());
  const QString log = write("pass.txt", kLog);
  dialogs.fileToOpen = log;
  action("openAction")->trigger();
  ASSERT_TRUE(OpenFinishes(form));
  ASSERT_TRUE(action("exportAction")->isEnabled());

  dialogs.fileToSave = dir.filePath("frames.csv");
  action("exportAction")->trigger();
  const QDate d = QDate::currentDate();
  // Exactly one name is proposed, built from the module's image path, today's day, month and year,
  // and the .csv suffix.
  ASSERT_EQ(dialogs.proposedNames.size(), 1u);
  EXPECT_EQ(dialogs.proposedNames[0].toStdString(),
            screenshot::DatedFileName(module.imagePath, {d.day(), d.month(), d.year()}, ".csv"));

  // KVL_DECODE_BIN names the batch decoder binary set at build time. Its standard output for the
  // same log must equal the exported file byte for byte.
  QProcess decoder;
  decoder.start(KVL_DECODE_BIN, {log});
  ASSERT_TRUE(decoder.waitForFinished(10000));
  QFile exported(dialogs.fileToSave);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  EXPECT_EQ(exported.readAll(), decoder.readAllStandardOutput());
  EXPECT_EQ(form.findChild<QLineEdit*>("statusLine")->text(), "3 frames exported to " + dialogs.fileToSave);

  form.findChild<QPushButton*>("clearButton")->click();
  EXPECT_FALSE(action("exportAction")->isEnabled());
}

TEST_F(FileMenuTest, AFailedExportSaysSoAndLeavesNoFile) {
  input()->setText("0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte");
  // Two targets that cannot be written: a path under a folder that does not exist, and the name of
  // a folder made here.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken.csv"));
  for (const QString& target : {dir.filePath("no such folder/frames.csv"), dir.filePath("taken.csv")}) {
    dialogs.boxes.clear();
    dialogs.fileToSave = target;
    action("exportAction")->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u) << target.toStdString();
    EXPECT_EQ(dialogs.boxes[0].title, "Error");
    EXPECT_TRUE(dialogs.boxes[0].text.contains(target));
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("no such folder/frames.csv")));
  EXPECT_TRUE(QFileInfo(dir.filePath("taken.csv")).isDir());
  // Nothing half-written is left beside the targets.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(FileMenuTest, AnExportThatRunsOutOfSpaceKeepsTheOldFileWhole) {
  // Minutes run k % 60, so each time stays between 12:00 and 12:59. The hundred frames make a CSV
  // larger than 4096 bytes.
  QString lines;
  for (int k = 0; k < 100; ++k)
    lines += QString("12:%1 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n").arg(k % 60);
  input()->setText(lines);
  const QByteArray old = "Frame,Time\r\n1,12:00\r\n";
  dialogs.fileToSave = write("frames.csv", old);
  dialogs.boxes.clear();
  auto* status = form.findChild<QLineEdit*>("statusLine");
  status->clear();
  {
    // The limit and the ignored SIGXFSZ last only for this block and cover the whole process, so
    // nothing else writes inside it. The checks and the second export run with the old limit.
    const FileSizeLimit nearlyFull(4096);
    action("exportAction")->trigger();
  }
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Error");
  EXPECT_TRUE(dialogs.boxes[0].text.startsWith("Cannot export the frames to " + dialogs.fileToSave))
      << dialogs.boxes[0].text.toStdString();
  QFile kept(dialogs.fileToSave);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), old);
  // A failed export leaves the status line empty and leaves no temporary copy beside the old file.
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"frames.csv"});

  // With room again the same export goes through.
  action("exportAction")->trigger();
  EXPECT_EQ(status->text(), "100 frames exported to " + dialogs.fileToSave);
  EXPECT_GT(QFileInfo(dialogs.fileToSave).size(), 4096);
}

TEST_F(FileMenuTest, SaveChartWritesItAsPng) {
  input()->setText("0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte");
  auto* chart = form.findChild<ui::ChartControl*>("chart");
  dialogs.fileToSave = dir.filePath("chart.png");
  // The save action belongs to the chart control. The PNG read back must match the size of the
  // chart's own image.
  chart->saveChartAction()->trigger();
  ASSERT_EQ(dialogs.proposedNames.size(), 1u);
  EXPECT_TRUE(dialogs.proposedNames[0].endsWith("_chart.png"));
  const QImage saved(dialogs.fileToSave, "PNG");
  EXPECT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), chart->image().size());
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FileMenuTest, MenuEntriesHaveTheirShortcuts) {
  EXPECT_EQ(action("openAction")->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(action("exportAction")->shortcut(), QKeySequence("Ctrl+E"));
  EXPECT_EQ(action("exitAction")->shortcut(), QKeySequence("Ctrl+Q"));
}

}  // namespace
