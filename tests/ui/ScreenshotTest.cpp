// The settings file and the "S" button of the main window, with a fake
// converter on the program search path that records its arguments.

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "RecordingDialogs.h"
#include "screenshot/ScreenshotName.h"
#include "settings/SettingsLoader.h"
#include "ui/Form1.h"
#include "ui/Module1.h"

namespace {

void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QString TodaysName(const QString& folder) {
  const QDate d = QDate::currentDate();
  return QString::fromStdString(screenshot::FileName(folder.toStdString(), {d.day(), d.month(), d.year()}));
}

TEST(SettingsLoader, ReadsConfIniBesideTheProgramOrKeepsTheDefaults) {
  QTemporaryDir program;
  const QString folder = program.path();
  settings::Loaded loaded = settings::Load(folder);
  EXPECT_EQ(QString::fromStdString(loaded.paths.ImagePath), folder + "/");
  EXPECT_EQ(QString::fromStdString(loaded.paths.ConfigPath), folder + "/conf.ini");
  EXPECT_EQ(loaded.screenshotButton, std::nullopt);

  WriteFile(folder + "/conf.ini", "# shots\r\nIMAGE_PATH = /srv/Shots\r\nscreenshot=no\r\n");
  loaded = settings::Load(folder);
  EXPECT_EQ(loaded.paths.ImagePath, "/srv/Shots/");
  EXPECT_EQ(loaded.screenshotButton, false);

  // A settings "file" that cannot be read changes nothing.
  QFile::remove(folder + "/conf.ini");
  QDir(folder).mkdir("conf.ini");
  loaded = settings::Load(folder);
  EXPECT_EQ(QString::fromStdString(loaded.paths.ImagePath), folder + "/");
}

class ScreenshotTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.isValid() && shots.isValid() && tools.isValid());
    savedPath = qgetenv("PATH");
    // The fake converter records its arguments, one a line, and exits with
    // the status the test asks for.
    const QString fake = tools.path() + "/nconvert";
    WriteFile(fake,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"$FAKE_NCONVERT_LOG\"\n"
              "exit \"${FAKE_NCONVERT_STATUS:-0}\"\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FAKE_NCONVERT_LOG", log().toUtf8());
    qputenv("FAKE_NCONVERT_STATUS", "0");
    usePath(tools.path() + ":" + QString::fromLocal8Bit(savedPath));
  }

  void TearDown() override {
    form.reset();
    qputenv("PATH", savedPath);
  }

  void usePath(const QString& path) { qputenv("PATH", path.toLocal8Bit()); }

  void open(const QByteArray& confIni) {
    if (!confIni.isNull()) WriteFile(program.path() + "/conf.ini", confIni);
    module.ProgramFolder = program.path().toStdString();
    form = std::make_unique<ui::Form1>(module, dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  QString log() const { return tools.path() + "/arguments.log"; }
  QPushButton* button() { return form->findChild<QPushButton*>("Command1"); }
  QLineEdit* status() { return form->findChild<QLineEdit*>("Text7"); }

  QTemporaryDir program, shots, tools;
  QByteArray savedPath;
  ui::Module1 module;
  RecordingDialogs dialogs;
  std::unique_ptr<ui::Form1> form;
};

TEST_F(ScreenshotTest, TheSettingsFileShowsOrHidesTheButton) {
  open(QByteArray());
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(QString::fromStdString(module.ImagePath), program.path() + "/");
  form.reset();

  open("SCREENSHOT=no\n");
  EXPECT_FALSE(button()->isVisible());
  form.reset();

  open("screenshot = yes\nIMAGE_PATH=" + shots.path().toUtf8() + "\n");
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(QString::fromStdString(module.ImagePath), shots.path() + "/");
}

TEST_F(ScreenshotTest, SavesTheClientAreaAndConvertsItWithoutAShell) {
  // Spaces and shell characters in the folder must reach the converter as
  // they are.
  const QString folder = shots.path() + "/my shots $(touch pwned);";
  ASSERT_TRUE(QDir().mkpath(folder));
  open("IMAGE_PATH=" + folder.toUtf8());
  const QString name = TodaysName(folder + "/");
  QStringList statuses;
  QObject::connect(status(), &QLineEdit::textChanged, [&](const QString& t) { statuses << t; });
  EXPECT_EQ(form->findChild<QWidget*>("Picture2")->size(), QSize(665, 545));

  button()->click();
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(statuses, QStringList{name + " saved"});
  const QString png = QString::fromStdString(screenshot::PngName(name.toStdString()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return status()->text() == png + " converted and saved"; }, 10000))
      << status()->text().toStdString();
  EXPECT_EQ(statuses.size(), 2);
  EXPECT_TRUE(dialogs.boxes.empty());

  const QImage saved(name, "BMP");
  EXPECT_EQ(saved.size(), QSize(665, 545) * form->devicePixelRatio());
  QFile arguments(log());
  ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(arguments.readAll()), "-out\npng\n-colors\n256\n-quiet\n-D\n" + name + "\n");
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
  EXPECT_FALSE(QFile::exists(folder + "/pwned"));
}

TEST_F(ScreenshotTest, AFailedConversionSaysSoWithItsExitStatus) {
  qputenv("FAKE_NCONVERT_STATUS", "3");
  open("IMAGE_PATH=" + shots.path().toUtf8());
  const QString name = TodaysName(shots.path() + "/");
  button()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return status()->text() != name + " saved"; }, 10000));
  EXPECT_EQ(status()->text(), "Converting " + name + " to PNG failed: exit status 3");
  EXPECT_TRUE(QFile::exists(name));
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ScreenshotTest, WithoutAConverterTheBitmapStaysAndAnErrorBoxSaysSo) {
  open("IMAGE_PATH=" + shots.path().toUtf8());
  usePath(program.path());  // no nconvert there
  const QString name = TodaysName(shots.path() + "/");
  bool hiddenWhileBoxOpen = false;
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
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(log()));
}

}  // namespace
