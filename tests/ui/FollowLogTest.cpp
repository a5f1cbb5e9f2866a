// Following a decoder's log while it grows, as during a pass: a test writes
// the file in steps and checks the window after each, waiting with bounded
// timeouts for the new lines to arrive.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "RecordingDialogs.h"
#include "telemetry/BeaconParser.h"
#include "ui/shared/Controls.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"

namespace {

constexpr int kArrivalMs = 3000;  // new lines show within a second; allow for a slow machine

QByteArray Beacon(int minute, double volts) {
  return QString("12:%1 0 qz9kvx kvlorb4 0 %2v 0.13a 10.37d eeeeetettte\n")
      .arg(minute % 60, 2, 10, QChar('0'))
      .arg(volts)
      .toUtf8();
}

class FollowLogTest : public testing::Test {
 protected:
  void SetUp() override {
    path = dir.filePath("decoder.log");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  void write(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Append) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
    file.write(bytes);
  }

  void follow() {
    dialogs.fileToOpen = path;
    action()->trigger();
  }

  bool arrives(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kArrivalMs); }

  QAction* action() { return form.findChild<QAction*>("followAction"); }
  QString counter() { return form.findChild<QLineEdit*>("frameCounter")->text(); }
  QString status() { return form.findChild<QLineEdit*>("statusLine")->text(); }
  QString value(int i) { return form.findChild<QLineEdit*>(QString("valueBox(%1)").arg(i))->text(); }
  ui::ScrollBar* selector() { return form.findChild<ui::ScrollBar*>("frameSelector"); }
  ui::MultiLineTextBox* input() { return form.findChild<ui::MultiLineTextBox*>("inputBox"); }
  int beaconLinesInInput() {
    const QByteArray text = input()->text().toUtf8();
    return telemetry::DecodeText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), {}, {})
        .beaconLines;
  }

  // True when no descriptor of this process refers to the followed file.
  bool fileIsClosed() {
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
      if (QFile::symLinkTarget(fds.filePath(fd)) == QFileInfo(path).canonicalFilePath()) return false;
    return true;
  }

  QTemporaryDir dir;
  QString path;
  ui::ProgramState module;
  RecordingDialogs dialogs;
  ui::MainWindow form{module, dialogs};
};

TEST_F(FollowLogTest, FollowsAPassFromStartToEnd) {
  write(Beacon(0, 4.2) + Beacon(1, 4.19) + Beacon(2, 4.18), QIODevice::Truncate);
  follow();
  EXPECT_TRUE(action()->isChecked());
  EXPECT_EQ(counter(), "#3 / 3");
  EXPECT_TRUE(fileIsClosed());

  // Whole lines.
  write(Beacon(3, 4.17) + Beacon(4, 4.16));
  EXPECT_TRUE(arrives([&] { return counter() == "#5 / 5"; })) << counter().toStdString();
  EXPECT_EQ(value(2), "4.16");
  EXPECT_TRUE(fileIsClosed());

  // Half a line waits for its end.
  write("12:05 0 qz9kvx kvlorb4 0 4.1");
  EXPECT_FALSE(arrives([&] { return module.frames.FrameCount() != 5; }));
  write("5v 0.13a 10.37d eeeeetettte\n");
  EXPECT_TRUE(arrives([&] { return counter() == "#6 / 6"; })) << counter().toStdString();
  EXPECT_EQ(value(2), "4.15");

  // Noise is counted, never shown as a box.
  write("qrm qrm\n\n12:06 static\n");
  EXPECT_TRUE(arrives([&] { return status().contains("2 lines without beacon data"); })) << status().toStdString();
  EXPECT_TRUE(dialogs.boxes.empty());

  // The user looks at frame 2 and charts the temperature: both stay.
  for (int k = 0; k < 4; ++k) QTest::keyClick(selector(), Qt::Key_Left);
  ASSERT_EQ(selector()->value(), 2);
  QTest::mouseClick(form.findChild<QWidget*>("parameterButton(4)"), Qt::LeftButton, {}, QPoint(6, 8));
  write(Beacon(7, 4.14));
  EXPECT_TRUE(arrives([&] { return counter() == "#2 / 7"; })) << counter().toStdString();
  EXPECT_EQ(form.findChild<QGroupBox*>("chartFrame")->title(), "Battery Temp [C]");

  // Back on the newest frame, the selector follows new frames again.
  QTest::keyClick(selector(), Qt::Key_End);
  write(Beacon(8, 4.13));
  EXPECT_TRUE(arrives([&] { return counter() == "#8 / 8"; })) << counter().toStdString();

  // A long pass keeps the newest 100 frames.
  QByteArray many;
  for (int k = 9; k < 129; ++k) many += Beacon(k, 4.0 + k / 1000.0);
  write(many);
  EXPECT_TRUE(arrives([&] { return counter() == "#100 / 100"; })) << counter().toStdString();
  EXPECT_EQ(beaconLinesInInput(), 100);
  EXPECT_TRUE(status().contains("28 older frames scrolled out")) << status().toStdString();
  EXPECT_EQ(value(2), "4.128");
  EXPECT_EQ(module.frames.at(1).TimeLabel, "12:29");
  EXPECT_TRUE(dialogs.boxes.empty());

  // The decoder starts a new log: read again from its start.
  write(Beacon(40, 3.9) + Beacon(41, 3.8), QIODevice::Truncate);
  EXPECT_TRUE(arrives([&] { return counter() == "#2 / 2"; })) << counter().toStdString();
  EXPECT_EQ(value(2), "3.8");

  // The log disappears: following stops, the frames stay.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_TRUE(arrives([&] { return !action()->isChecked(); }));
  EXPECT_TRUE(status().startsWith("Stopped following")) << status().toStdString();
  EXPECT_EQ(counter(), "#2 / 2");
  EXPECT_EQ(module.frames.FrameCount(), 2);
}

TEST_F(FollowLogTest, AReplacedLogIsReadFromItsStart) {
  write(Beacon(0, 4.2) + Beacon(1, 4.1) + Beacon(2, 4.0), QIODevice::Truncate);
  follow();
  ASSERT_EQ(counter(), "#3 / 3");
  // A new file of the same size or larger moved into place.
  const QString other = dir.filePath("new.log");
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Beacon(50, 3.5) + Beacon(51, 3.4) + Beacon(52, 3.3) + Beacon(53, 3.2));
  file.close();
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::rename(other, path));
  EXPECT_TRUE(arrives([&] { return counter() == "#4 / 4"; })) << counter().toStdString();
  EXPECT_EQ(module.frames.at(1).TimeLabel, "12:50");
  EXPECT_TRUE(action()->isChecked());
}

TEST_F(FollowLogTest, HandWorkBehavesAsBeforeAndLinesWaitForAnOpenBox) {
  write(Beacon(0, 4.2), QIODevice::Truncate);
  follow();
  // While the box of a paste by hand is open, the log grows; its lines wait
  // until the box is closed, then land after the pasted text.
  dialogs.onBox = [&] {
    dialogs.onBox = nullptr;
    write(Beacon(1, 4.1));
    QTest::qWait(1200);  // the box's own event loop, long enough for a poll
  };
  input()->moveCursor(QTextCursor::End);
  input()->insertPlainText("no signal\n" + QString::fromUtf8(Beacon(2, 4.0)));
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Wrong Format?");
  EXPECT_TRUE(arrives([&] { return module.frames.FrameCount() == 3; })) << module.frames.FrameCount();
  EXPECT_EQ(value(2), "4.1");
  EXPECT_EQ(beaconLinesInInput(), 3);

  // Stopping is the same menu entry again.
  action()->trigger();
  EXPECT_FALSE(action()->isChecked());
  EXPECT_TRUE(status().startsWith("Stopped following"));
}

TEST_F(FollowLogTest, AReplacementWithTheSameFirstLinesIsReadFromItsStart) {
  QByteArray first;
  for (int k = 1; k <= 10; ++k) first += Beacon(k, 4.0 + k / 1000.0);
  write(first, QIODevice::Truncate);
  follow();
  ASSERT_EQ(counter(), "#10 / 10");
  // The new log begins with the same five lines (more than the bytes that
  // are compared) and is longer than the old one: only its identity tells.
  QByteArray second;
  for (int k = 1; k <= 5; ++k) second += Beacon(k, 4.0 + k / 1000.0);
  for (int k = 501; k <= 520; ++k) second += Beacon(k, 4.0 + k / 1000.0);
  const QString other = dir.filePath("new.log");
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(second);
  file.close();
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
  EXPECT_TRUE(arrives([&] { return counter() == "#25 / 25"; })) << counter().toStdString();
  EXPECT_EQ(value(2), "4.52");
  EXPECT_EQ(module.frames.at(5).TimeLabel, "12:05");
  EXPECT_EQ(module.frames.at(6).TimeLabel, "12:21");  // line 501
  EXPECT_FALSE(status().contains("without beacon data")) << status().toStdString();
  EXPECT_TRUE(action()->isChecked());
}

TEST_F(FollowLogTest, AFollowedPathThatBecomesAFolderStopsWithAMessage) {
  write(Beacon(0, 4.2), QIODevice::Truncate);
  follow();
  ASSERT_TRUE(action()->isChecked());
  // No event is handled between the two steps: the follower sees a folder.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkdir(path));
  EXPECT_TRUE(arrives([&] { return !action()->isChecked(); }));
  EXPECT_EQ(status(), "Stopped following " + path + ": it is no longer a file");
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(counter(), "#1 / 1");
}

TEST_F(FollowLogTest, AFileThatCannotBeFollowedSaysWhy) {
  const QString fifo = dir.filePath("pipe.log");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path;
    QString reason;
  } cases[] = {{dir.filePath("missing.log"), "the file does not exist"},
               {dir.path(), "it is not a file"},
               {fifo, "it is not a file"}};
  for (const auto& c : cases) {
    dialogs.boxes.clear();
    dialogs.fileToOpen = c.path;
    action()->trigger();
    EXPECT_FALSE(action()->isChecked());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Error");
    EXPECT_EQ(dialogs.boxes[0].text, "Cannot follow " + c.path + ": " + c.reason);
  }
}

}  // namespace
