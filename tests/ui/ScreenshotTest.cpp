// The settings file and the "S" button of the main window, with a fake
// converter on the program search path that records its arguments.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "FileSizeLimit.h"
#include "RecordingDialogs.h"
#include "screenshot/PictureBox.h"
#include "screenshot/ScreenshotName.h"
#include "settings/SettingsLoader.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"

namespace {

// A failed open records a fatal failure but returns only from this helper; the calling test goes
// on.
void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// Builds the name screenshot::FileName gives for today in `folder`, passing day, month and year in
// that order; `folder` must already end in "/" to match what the window uses.
QString TodaysName(const QString& folder) {
  const QDate d = QDate::currentDate();
  return QString::fromStdString(screenshot::FileName(folder.toStdString(), {d.day(), d.month(), d.year()}));
}

// Points the user's folders ($XDG_CONFIG_HOME, $HOME) at temporary ones for
// one test and puts them back after.
class UserFolders {
 public:
  // The old values are read before anything is overwritten, so the destructor can put them back.
  UserFolders() : savedConfig_(qgetenv("XDG_CONFIG_HOME")), savedHome_(qgetenv("HOME")) {
    // The config folder lies inside the temporary home, so lookups through either variable land in
    // the same place.
    qputenv("XDG_CONFIG_HOME", config().toLocal8Bit());
    qputenv("HOME", home_.path().toLocal8Bit());
  }
  ~UserFolders() {
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    qputenv("HOME", savedHome_);
  }
  QString config() const { return home_.path() + "/.config"; }
  QString confIni() const { return config() + "/kvlorb4-cw/conf.ini"; }
  // The folder an installed copy is expected to save into; nothing here creates it.
  QString pictures() const { return home_.path() + "/Pictures/kvlorb4-cw"; }
  void writeConfIni(const QByteArray& content) const {
    // The temporary home starts empty, so the settings folder has to be made first.
    QDir().mkpath(config() + "/kvlorb4-cw");
    WriteFile(confIni(), content);
  }

 private:
  // Members are destroyed after the destructor body, so the variables are restored before this
  // folder and its content go.
  QTemporaryDir home_;
  QByteArray savedConfig_, savedHome_;
};

TEST(SettingsLoader, ReadsConfIniBesideTheProgramOrElseTheUsers) {
  QTemporaryDir program;
  UserFolders user;
  const QString folder = program.path();
  // With no file in either place: images go beside the program with a trailing "/", ConfigPath
  // still names the user's file although it does not exist, the button setting stays unset, and
  // there is no problem text.
  settings::Loaded loaded = settings::Load(folder);
  EXPECT_EQ(QString::fromStdString(loaded.paths.ImagePath), folder + "/");
  EXPECT_EQ(QString::fromStdString(loaded.paths.ConfigPath), user.confIni());
  EXPECT_EQ(loaded.screenshotButton, std::nullopt);
  EXPECT_EQ(loaded.problem, "");

  // The loader appends "/" to IMAGE_PATH: "/srv/User" becomes "/srv/User/".
  user.writeConfIni("SCREENSHOT=yes\nIMAGE_PATH=/srv/User\n");
  loaded = settings::Load(folder);
  EXPECT_EQ(loaded.paths.ImagePath, "/srv/User/");
  EXPECT_EQ(loaded.screenshotButton, true);

  // The one beside the program comes first.
  WriteFile(folder + "/conf.ini", "# shots\r\nIMAGE_PATH = /srv/Shots\r\nscreenshot=no\r\n");
  // The program's file has CRLF endings, a "#" comment line, spaces around "=" and a lower-case
  // key, and it wins although the user's file is still there.
  loaded = settings::Load(folder);
  EXPECT_EQ(QString::fromStdString(loaded.paths.ConfigPath), folder + "/conf.ini");
  EXPECT_EQ(loaded.paths.ImagePath, "/srv/Shots/");
  EXPECT_EQ(loaded.screenshotButton, false);
}

// Whatever "conf.ini" turns out to be, the program starts at once with its
// defaults and says why the file was not read.
TEST(SettingsLoader, ReadsOnlyARegularFileOfSensibleSize) {
  QTemporaryDir program;
  UserFolders user;
  const QString folder = program.path();
  const QString confIni = folder + "/conf.ini";
  // `make` creates the bad conf.ini; `problem` is the tail of the expected message.
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* problem;
  };
  // The "too large" file is the 14 bytes of "SCREENSHOT=no\n" plus kMaxSettingsBytes more, so it
  // is 14 bytes over the limit.
  const std::vector<Case> cases = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(confIni).constData(), 0600), 0); }, "is not a regular file"},
      {"endless device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", confIni)); }, "is not a regular file"},
      {"folder", [&] { ASSERT_TRUE(QDir(folder).mkdir("conf.ini")); }, "is not a regular file"},
      {"too large", [&] { WriteFile(confIni, "SCREENSHOT=no\n" + QByteArray(settings::kMaxSettingsBytes, '#')); },
       "is larger than 64 KiB"},
  };
  // All cases share one folder, so each ends by removing what it made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failing ASSERT inside `make` returns only from the lambda; the checks below still run.
    c.make();
    const settings::Loaded loaded = settings::Load(folder);
    EXPECT_EQ(QString::fromStdString(loaded.paths.ImagePath), folder + "/");
    EXPECT_EQ(loaded.screenshotButton, std::nullopt);
    EXPECT_EQ(loaded.problem, "Settings not read: " + confIni + " " + c.problem);
    // Removes the file, the fifo or the symlink itself; /dev/zero is not touched.
    QFile::remove(confIni);
    // Only succeeds for the folder case; for the other kinds it fails and changes nothing.
    QDir(folder).rmdir("conf.ini");
  }
  // Just under the limit is still read.
  WriteFile(confIni, "SCREENSHOT=no\n" + QByteArray(settings::kMaxSettingsBytes - 14, '#'));
  // 14 + (kMaxSettingsBytes - 14) is exactly the limit, so a file of kMaxSettingsBytes is still
  // read.
  EXPECT_EQ(settings::Load(folder).screenshotButton, false);
}

TEST(SaveImage, RunningOutOfSpaceKeepsTheOldFileWhole) {
  QTemporaryDir dir;
  const QString name = dir.filePath("shot.bmp");
  WriteFile(name, "old");
  // Smaller than the file buffer: every byte reaches the disk only when flushed.
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QString error;
  {
    // The FileSizeLimit exists only inside these braces, so the old file is read back after it is
    // gone.
    const FileSizeLimit nearlyFull(4096);
    EXPECT_FALSE(screenshot::SaveImage(image, name, "bmp", &error));
  }
  EXPECT_FALSE(error.isEmpty());
  QFile kept(name);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The old content survives whole.
  EXPECT_EQ(kept.readAll(), "old");
  // Only shot.bmp is left in the folder: no partial or extra file sits beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"shot.bmp"});
}

// `program` holds conf.ini, `shots` receives screenshots, and `tools` holds the fake nconvert that
// is put first on PATH.
class ScreenshotTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.isValid() && shots.isValid() && tools.isValid());
    savedPath = qgetenv("PATH");
    // The fake converter records its arguments, one a line, and exits with
    // the status the test asks for.
    const QString fake = tools.path() + "/nconvert";
    // Each argument goes on a line of its own in $FAKE_NCONVERT_LOG; the exit status is
    // $FAKE_NCONVERT_STATUS, or 0 when it is unset.
    WriteFile(fake,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"$FAKE_NCONVERT_LOG\"\n"
              "exit \"${FAKE_NCONVERT_STATUS:-0}\"\n");
    // The owner-execute bit lets the script be found and run through PATH.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FAKE_NCONVERT_LOG", log().toUtf8());
    qputenv("FAKE_NCONVERT_STATUS", "0");
    // `tools` comes before the saved PATH, so this nconvert is found ahead of any other.
    usePath(tools.path() + ":" + QString::fromLocal8Bit(savedPath));
  }

  void TearDown() override {
    // The window is destroyed while PATH still points at the fake converter.
    form.reset();
    qputenv("PATH", savedPath);
  }

  void usePath(const QString& path) { qputenv("PATH", path.toLocal8Bit()); }

  // A null QByteArray writes no file; an empty but non-null one would write an empty conf.ini.
  void open(const QByteArray& confIni) {
    if (!confIni.isNull()) WriteFile(program.path() + "/conf.ini", confIni);
    // The window reads its settings from this folder and fills `module` (imagePath, configPath),
    // which the tests then check.
    module.programFolder = program.path().toStdString();
    form = std::make_unique<ui::MainWindow>(module, dialogs);
    form->show();
    // The tests need an exposed window before they check visibility and click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  QString log() const { return tools.path() + "/arguments.log"; }
  // Both lookups go by object name and return nullptr if the window has no such child.
  QPushButton* button() { return form->findChild<QPushButton*>("screenshotButton"); }
  QLineEdit* status() { return form->findChild<QLineEdit*>("statusLine"); }

  QTemporaryDir program, shots, tools;
  QByteArray savedPath;
  ui::ProgramState module;
  RecordingDialogs dialogs;
  std::unique_ptr<ui::MainWindow> form;
};

TEST_F(ScreenshotTest, TheSettingsFileShowsOrHidesTheButton) {
  // With no conf.ini the button shows and images go beside the program.
  open(QByteArray());
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(QString::fromStdString(module.imagePath), program.path() + "/");
  form.reset();

  open("SCREENSHOT=no\n");
  EXPECT_FALSE(button()->isVisible());
  form.reset();

  // A lower-case key and spaces around "=" are accepted.
  open("screenshot = yes\nIMAGE_PATH=" + shots.path().toUtf8() + "\n");
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(QString::fromStdString(module.imagePath), shots.path() + "/");
}

TEST_F(ScreenshotTest, SavesTheClientAreaAndConvertsItWithoutAShell) {
  // Spaces and shell characters in the folder must reach the converter as
  // they are.
  const QString folder = shots.path() + "/my shots $(touch pwned);";
  ASSERT_TRUE(QDir().mkpath(folder));
  // The last line has no newline and is still read.
  open("IMAGE_PATH=" + folder.toUtf8());
  const QString name = TodaysName(folder + "/");
  QStringList statuses;
  // Every status text is collected, so the count below shows that nothing else was shown.
  QObject::connect(status(), &QLineEdit::textChanged, [&](const QString& t) { statuses << t; });
  // 665 by 665 is wrong; the capture buffer is 665 by 545 logical pixels.
  EXPECT_EQ(form->findChild<QWidget*>("captureBuffer")->size(), QSize(665, 545));

  // Saving finishes inside the click, so "saved" is already there; the conversion reports later.
  button()->click();
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(statuses, QStringList{name + " saved"});
  const QString png = QString::fromStdString(screenshot::PngName(name.toStdString()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return status()->text() == png + " converted and saved"; }, 10000))
      << status()->text().toStdString();
  EXPECT_EQ(statuses.size(), 2);
  EXPECT_TRUE(dialogs.boxes.empty());

  const QImage saved(name, "BMP");
  // The bitmap is in device pixels: at a ratio of 2 it is 1330 by 1090.
  EXPECT_EQ(saved.size(), QSize(665, 545) * form->devicePixelRatio());
  QFile arguments(log());
  ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
  // The folder's spaces, "$(" and ";" reach the converter inside one argument, and nothing created
  // "pwned".
  EXPECT_EQ(QString::fromUtf8(arguments.readAll()), "-out\npng\n-colors\n256\n-quiet\n-D\n" + name + "\n");
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
  EXPECT_FALSE(QFile::exists(folder + "/pwned"));
}

TEST_F(ScreenshotTest, AFailedConversionSaysSoWithItsExitStatus) {
  qputenv("FAKE_NCONVERT_STATUS", "3");
  open("IMAGE_PATH=" + shots.path().toUtf8());
  const QString name = TodaysName(shots.path() + "/");
  button()->click();
  // Waits until the status moves past "saved", that is, until the conversion has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return status()->text() != name + " saved"; }, 10000));
  EXPECT_EQ(status()->text(), "Converting " + name + " to PNG failed: exit status 3");
  // The bitmap stays even though the conversion failed.
  EXPECT_TRUE(QFile::exists(name));
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ScreenshotTest, WithoutAConverterTheBitmapStaysAndAnErrorBoxSaysSo) {
  open("IMAGE_PATH=" + shots.path().toUtf8());
  // PATH is changed after the window opens; the converter is looked up at the time of the click.
  usePath(program.path());  // no nconvert there
  const QString name = TodaysName(shots.path() + "/");
  bool hiddenWhileBoxOpen = false;
  // `onBox` runs inside messageBox, so it sees the button as it is while the box is shown.
  dialogs.onBox = [&] { hiddenWhileBoxOpen = !button()->isVisible(); };

  button()->click();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Error");
  EXPECT_EQ(dialogs.boxes[0].text, "nconvert.exe not found");
  EXPECT_EQ(dialogs.boxes[0].icon, ui::Dialogs::Icon::Information);
  EXPECT_TRUE(hiddenWhileBoxOpen);
  EXPECT_TRUE(button()->isVisible());
  EXPECT_TRUE(QFile::exists(name));
  EXPECT_EQ(status()->text(), name + " saved");
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenGivesAnErrorAndNoConversion) {
  const QString missing = shots.path() + "/no such folder";
  open("IMAGE_PATH=" + missing.toUtf8());
  const QString name = TodaysName(missing + "/");

  button()->click();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Error");
  EXPECT_TRUE(dialogs.boxes[0].text.contains(name)) << dialogs.boxes[0].text.toStdString();
  EXPECT_TRUE(dialogs.boxes[0].text.contains("No such file or directory")) << dialogs.boxes[0].text.toStdString();
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(status()->text(), "");
  // Gives a conversion that was started anyway time to write the log.
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(log()));
}

// Closing the window while the converter runs neither waits for it nor
// stops it: it finishes on its own, in a session of its own.
TEST_F(ScreenshotTest, AConversionRunsOnAfterTheWindowHasGone) {
  const QString go = tools.path() + "/go";
  const QString done = tools.path() + "/done";
  const QString pidFile = tools.path() + "/pid";
  // The script writes its pid, then checks for `go` every 0.05 s up to 400 times (20 s), and
  // touches `done` only if `go` appeared.
  WriteFile(tools.path() + "/nconvert",
            "#!/bin/sh\n"
            "echo $$ > \"" +
                pidFile.toUtf8() +
                "\"\n"
                "for i in $(seq 400); do [ -e \"" +
                go.toUtf8() +
                "\" ] && break; sleep 0.05; done\n"
                "[ -e \"" +
                go.toUtf8() + "\" ] && touch \"" + done.toUtf8() + "\"\n");
  open("IMAGE_PATH=" + shots.path().toUtf8());
  button()->click();
  // The pid file may exist before the pid is written into it, hence the size check.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 10000));
  QFile pidText(pidFile);
  ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
  const pid_t pid = pidText.readAll().trimmed().toInt();
  ASSERT_GT(pid, 0);
  // A different session id shows the converter runs in a session of its own.
  EXPECT_NE(::getsid(pid), ::getsid(0));

  // The window goes while the converter still waits; `done` appears only after `go`, so the
  // converter was neither awaited nor killed.
  form.reset();
  EXPECT_FALSE(QFile::exists(done));
  WriteFile(go, "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(done); }, 10000));
}

TEST_F(ScreenshotTest, AFifoNamedConfIniDoesNotBlockTheStart) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(program.path() + "/conf.ini").constData(), 0600), 0);
  open(QByteArray());
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(status()->text(), "Settings not read: " + program.path() + "/conf.ini is not a regular file");
}

// A copy in a folder it may write to keeps its settings and screenshots
// beside it, as it always did; the button says where they go.
TEST_F(ScreenshotTest, AWritableCopyKeepsEverythingBesideIt) {
  UserFolders user;
  user.writeConfIni("SCREENSHOT=no\n");
  // An empty IMAGE_PATH falls back to the program folder, and this file wins over the user's
  // SCREENSHOT=no.
  open("IMAGE_PATH=\n");
  EXPECT_EQ(QString::fromStdString(module.configPath), program.path() + "/conf.ini");
  EXPECT_EQ(QString::fromStdString(module.imagePath), program.path() + "/");
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(button()->toolTip(), "Save a screenshot of this window in " + program.path() + "/");
  button()->click();
  EXPECT_TRUE(QFile::exists(TodaysName(program.path() + "/")));
  EXPECT_TRUE(dialogs.boxes.empty());
}

// An installed copy run by a user who may not write to its folder reads the
// user's settings and saves into the user's pictures.
TEST_F(ScreenshotTest, AnInstalledCopyUsesTheUsersFolders) {
  UserFolders user;
  // Every folder except the program's counts as writable.
  module.folderWritable = [&](const std::string& folder) { return folder != program.path().toStdString(); };
  // Despite the leading bytes and CRLF endings, SCREENSHOT=no is still read.
  user.writeConfIni("\xEF\xBB\xBFSCREENSHOT=no\r\n");
  open(QByteArray());
  EXPECT_FALSE(button()->isVisible());
  EXPECT_EQ(QString::fromStdString(module.configPath), user.confIni());
  form.reset();

  user.writeConfIni("SCREENSHOT=yes\n");
  open(QByteArray());
  ASSERT_TRUE(button()->isVisible());
  EXPECT_EQ(QString::fromStdString(module.imagePath), user.pictures() + "/");
  EXPECT_EQ(button()->toolTip(), "Save a screenshot of this window in " + user.pictures() + "/");
  // The pictures folder is made only when the first screenshot is saved.
  EXPECT_FALSE(QFileInfo::exists(user.pictures()));  // made when first needed

  button()->click();
  // The message after << is evaluated only on failure, so boxes[0] is read only when a box exists.
  EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text.toStdString();
  const QString name = TodaysName(user.pictures() + "/");
  EXPECT_TRUE(QFile::exists(name));
  EXPECT_EQ(status()->text(), name + " saved");
  // Nothing is saved beside the program.
  EXPECT_TRUE(QDir(program.path()).entryList({"*.bmp"}).isEmpty());
}

}  // namespace
