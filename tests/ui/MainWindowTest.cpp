// Drives the main window through its named controls, as a user would.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "RecordingDialogs.h"
#include "telemetry/BeaconParser.h"
#include "ui/chart/ChartControl.h"
#include "ui/shared/Controls.h"
#include "ui/shared/StatusLine.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"

namespace {

// The parser's reference line is the same text the wrong-format box quotes, and the pasting test
// checks the values it decodes to.
const QString kReference = QString::fromUtf8(telemetry::ReferenceLine.data());
// Value boxes have a white base, and the box of the charted parameter turns light yellow.
const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 192);

// Gives a beacon line without a line end, so callers join lines with "\n". For example,
// Beacon("12:01", 4.2, 1) gives "12:01 0 qz9kvx kvlorb4 1 4.2v 0.13a 10.37d eeeeetettte".
QString Beacon(const QString& time, double volts, int mode = 0) {
  return QString("%1 0 qz9kvx kvlorb4 %2 %3v 0.13a 10.37d eeeeetettte").arg(time).arg(mode).arg(volts);
}

class MainWindowTest : public testing::Test {
 protected:
  template <typename T>
  T* find(const QString& name) {
    // The lookup searches all descendants of the window by object name. A missing control records
    // a non-fatal failure that names it, and the lookup returns null.
    T* w = form.findChild<T*>(name);
    if (!w) ADD_FAILURE() << "no control " << name.toStdString();
    return w;
  }
  ui::MultiLineTextBox* input() { return find<ui::MultiLineTextBox>("inputBox"); }
  // Indexed controls carry their index in parentheses in their object name; for example,
  // valueBox(2) shows battery volt.
  QLineEdit* valueBox(int i) { return find<QLineEdit>(QString("valueBox(%1)").arg(i)); }
  ui::OptionButton* option(int i) { return find<ui::OptionButton>(QString("parameterButton(%1)").arg(i)); }
  ui::ScrollBar* selector() { return find<ui::ScrollBar>("frameSelector"); }
  QString counter() { return find<QLineEdit>("frameCounter")->text(); }
  QString status() { return find<QLineEdit>("statusLine")->text(); }
  QString chartCaption() { return find<QGroupBox>("chartFrame")->title(); }
  ui::ChartControl* chart() { return find<ui::ChartControl>("chart"); }
  QColor background(int i) { return valueBox(i)->palette().color(QPalette::Base); }

  // Returns the texts of the kParameterCount boxes in index order, so an empty window gives a list
  // of 14 empty strings.
  QStringList values() {
    QStringList texts;
    for (int i = 0; i < telemetry::kParameterCount; ++i) texts << valueBox(i)->text();
    return texts;
  }

  // What a paste does: the text goes in at the cursor in one change.
  void paste(const QString& text) {
    input()->moveCursor(QTextCursor::End);
    input()->insertPlainText(text);
  }

  // The click goes through a real mouse press and release inside the button, so the same handlers
  // run as for a user.
  void clickOption(int i) { QTest::mouseClick(option(i), Qt::LeftButton, {}, QPoint(6, 8)); }

  ui::ProgramState module;
  RecordingDialogs dialogs;
  // The window is built from the two members above it, and members are initialised in declaration
  // order, so they already exist when it is constructed. The recording dialogs collect each
  // message box in boxes instead of showing it.
  ui::MainWindow form{module, dialogs};
};

TEST_F(MainWindowTest, StartsEmptyWithCaptionsAndADisabledSelector) {
  EXPECT_EQ(form.windowTitle(), "KVL-ORB4 CW Telemetry Decoder (QB5RT)");
  EXPECT_FALSE(selector()->isEnabled());
  EXPECT_EQ(counter(), "");
  EXPECT_EQ(chartCaption(), "");
  EXPECT_EQ(values(), QStringList(14, QString()));
  EXPECT_EQ(option(0)->text(), "Reset Notice");
  EXPECT_EQ(option(12)->text(), "EEPROM SunSensor");
  EXPECT_EQ(find<QLabel>("unitLabel(3)")->text(), "mA");
  EXPECT_EQ(find<QLabel>("unitLabel(5)")->text(), "");
  EXPECT_EQ(find<QPushButton>("screenshotButton")->text(), "S");
  EXPECT_EQ(find<QPushButton>("clearButton")->text(), "C");
  EXPECT_EQ(find<ui::ChartControl>("chart")->toolTip(), "graphical value");
  for (int i = 0; i < telemetry::kParameterCount; ++i) EXPECT_FALSE(option(i)->isChecked()) << i;
}

TEST_F(MainWindowTest, LayoutFollowsTheTwipsTableAndEveryControlShows) {
  EXPECT_EQ(find<QGroupBox>("parameterGrid")->geometry(), QRect(8, 96, 649, 113));
  // Column 1 sits 216 pixels to the right of column 0, and each row sits 16 pixels lower: row 4 of
  // value box 13 gives y = 24 + 64.
  EXPECT_EQ(option(4)->geometry(), QRect(8 + 216, 24 + 16, 121, 17));      // row 1, column 1
  EXPECT_EQ(valueBox(13)->geometry(), QRect(136 + 216, 24 + 64, 41, 19));  // row 4, column 1
  EXPECT_EQ(find<QLabel>("unitLabel(2)")->geometry(), QRect(184 + 432, 24, 25, 17));
  EXPECT_EQ(selector()->geometry(), QRect(584, 512, 73, 25));

  const QRect client = form.centralWidget()->rect();
  EXPECT_EQ(client.size(), QSize(665, 545));
  // Only the direct children that are not hidden have to fit inside the client area.
  for (QWidget* w : form.centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) {
      EXPECT_TRUE(client.contains(w->geometry())) << w->objectName().toStdString();
    }
  // A minimum size equal to the maximum size means the user cannot resize the window.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed size
}

TEST_F(MainWindowTest, PastingTheReferenceLineShowsItsFrameAndChartsBatteryVolt) {
  paste(kReference);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(counter(), "#1 / 1");
  EXPECT_TRUE(selector()->isEnabled());
  EXPECT_EQ(selector()->minimum(), 1);
  EXPECT_EQ(selector()->maximum(), 1);
  // The values are listed in parameter order; battery volt is index 2, and its 4.19 comes from the
  // line's "4.19v".
  EXPECT_EQ(values(), QStringList({"NO", "RUN", "4.19", "130", "10.37", "NO", "NO", "NO", "NO", "YES", "NO", "YES",
                                   "YES", "NO"}));
  EXPECT_TRUE(option(2)->isChecked());
  EXPECT_EQ(background(2), kLightYellow);
  EXPECT_EQ(background(0), kWhite);
  EXPECT_EQ(chartCaption(), "Battery Volt [V]");
  EXPECT_EQ(chart()->rowCount(), 1);
  EXPECT_EQ(chart()->rowLabel(1), "1");
  EXPECT_EQ(chart()->value(1), 4.19);

  // A final line end is no line without beacon data.
  paste("\n");
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(counter(), "#1 / 1");
}

TEST_F(MainWindowTest, TheSelectorShowsTheChosenFrame) {
  // The lines carry modes 0, 1, 5, 0 and 0, so frame 2 shows a named mode and frame 3 shows an
  // unnamed code.
  paste(Beacon("12:00", 4.1) + "\n" + Beacon("12:01", 4.2, 1) + "\n" + Beacon("12:02", 4.3, 5) + "\n" +
        Beacon("12:03", 4.4) + "\n" + Beacon("12:04", 4.5) + "\n");
  EXPECT_EQ(counter(), "#1 / 5");
  // Moving the selector is enough to redisplay the frame; no further call is needed.
  selector()->setValue(2);
  EXPECT_EQ(valueBox(1)->text(), "PWR SAVE");
  selector()->setValue(3);
  EXPECT_EQ(counter(), "#3 / 5");
  EXPECT_EQ(valueBox(2)->text(), "4.3");
  EXPECT_EQ(valueBox(1)->text(), "5");  // a mode without a name shows its code
  EXPECT_EQ(chart()->rowLabel(3), "12:02");
}

TEST_F(MainWindowTest, ClickingAParameterHighlightsAndChartsIt) {
  // With two frames, the chart's second row is the reference line's "10.37d" value, which belongs
  // to parameter 4.
  paste(kReference + "\n" + kReference);
  clickOption(4);
  EXPECT_EQ(chartCaption(), "Battery Temp [C]");
  EXPECT_EQ(background(4), kLightYellow);
  for (int i : {0, 2, 3, 5, 13}) EXPECT_EQ(background(i), kWhite) << i;
  EXPECT_TRUE(option(4)->isChecked());
  EXPECT_FALSE(option(2)->isChecked());
  EXPECT_EQ(chart()->value(2), 10.37);

  clickOption(1);
  EXPECT_EQ(chartCaption(), "Satellite Mode");
  EXPECT_EQ(background(1), kLightYellow);
  EXPECT_EQ(background(4), kWhite);
}

// Every parameter of a log with huge and ordinary values charts at once,
// whichever was charted before it.
TEST_F(MainWindowTest, ChartsEveryParameterOfHugeValuesWithAFewTicks) {
  // The lines mix a volt of 30000, one of about 1.23e17 and a temperature of -1e300 with ordinary
  // lines. Two rounds make every parameter follow every other one, the last of the round before
  // included.
  paste(Beacon("12:00", 30000) + "\n" + Beacon("12:01", 123456789012345678.0, 7) + "\n" +
        "12:02 0 qz9kvx kvlorb4 0 4.2v 1.5a -1e300d eeeeetettte\n" + Beacon("12:03", 4.19));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < telemetry::kParameterCount; ++i) {
      clickOption(i);
      const ui::ValueScale scale = chart()->valueScale();
      // Even for these extremes the scale must keep between 2 and 12 ticks, and the chart image
      // must still be drawn.
      EXPECT_LE(scale.tickCount(), 12) << i;
      EXPECT_GE(scale.tickCount(), 2) << i;
      EXPECT_FALSE(chart()->image().isNull()) << i;
    }
  }
  clickOption(2);
  // 123456789012345678 is about 1.23e17, so the battery volt range must reach at least that high.
  EXPECT_GE(chart()->valueRange().second, 1.2e17);
}

// A long line without spaces wraps at the box's edge (finding word breaks
// in it would take time with the square of its length) and is one line of
// the input: one box, and the beacon line after it still decodes.
TEST_F(MainWindowTest, ALongLineWithoutSpacesWrapsAnywhereAndStaysOneLine) {
  EXPECT_EQ(input()->wordWrapMode(), QTextOption::WrapAnywhere);
  // The run of x's is a single line without beacon data, so exactly one wrong-format box appears,
  // and the document holds the two blocks.
  paste(QString(200000, 'x') + "\n" + kReference);
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(counter(), "#1 / 1");
  EXPECT_EQ(input()->document()->blockCount(), 2);
}

TEST_F(MainWindowTest, ClearEmptiesEverythingAndTheNextPasteRestoresTheSelector) {
  paste(kReference + "\n" + kReference + "\n" + kReference);
  selector()->setValue(3);
  // Selecting frame 3 before clearing checks that clear also resets a selector that is not at its
  // first frame.
  find<QPushButton>("clearButton")->click();
  EXPECT_EQ(input()->text(), "");
  EXPECT_EQ(values(), QStringList(14, QString()));
  EXPECT_TRUE(counter().endsWith(" / 0")) << counter().toStdString();
  EXPECT_TRUE(selector()->isEmpty());
  EXPECT_EQ(chart()->rowCount(), 0);
  EXPECT_EQ(module.frames.FrameCount(), 0);
  EXPECT_TRUE(dialogs.boxes.empty());

  // After a clear, the selector's range is restored from the new frame count, not kept empty.
  paste(kReference + "\n" + kReference);
  EXPECT_EQ(selector()->minimum(), 1);
  EXPECT_EQ(selector()->maximum(), 2);
  EXPECT_EQ(counter(), "#1 / 2");
  EXPECT_EQ(valueBox(2)->text(), "4.19");
}

// An edit that leaves no beacon line, and "C", leave no value of a frame
// that is gone, nor the tip that went with it.
TEST_F(MainWindowTest, ValuesAndTheirTipsGoWithTheLastFrame) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"edit",
       [&] {
         input()->selectAll();
         input()->insertPlainText("73 de qb5rt");
       }},
      {"clear", [&] { find<QPushButton>("clearButton")->click(); }},
  };
  // Each way starts from an empty box and two frames, and the boxes raised by the paste are
  // discarded first, so only the change under test is checked.
  for (const auto& [name, leaveNoFrames] : ways) {
    SCOPED_TRACE(name);
    input()->setText(QString());
    paste(Beacon("12:00", 4.1) + "\n" + Beacon("12:01", 4.05, 2));
    ASSERT_EQ(valueBox(2)->text(), "4.1");
    ASSERT_FALSE(valueBox(1)->toolTip().isEmpty());
    dialogs.boxes.clear();
    leaveNoFrames();
    EXPECT_EQ(counter(), "#0 / 0");
    EXPECT_EQ(chart()->rowCount(), 0);
    EXPECT_EQ(values(), QStringList(14, QString()));
    for (int i = 0; i < telemetry::kParameterCount; ++i) EXPECT_EQ(valueBox(i)->toolTip(), "") << i;
  }
}

TEST_F(MainWindowTest, WrongFormatBoxesStopAtThreeAndOneBoxCountsTheRest) {
  // Six lines have no beacon data: hello, CQ CQ, 12:40 no signal, qrm, qrn and 73. The first three
  // raise a question box each, and one information box counts the remaining three; the final line
  // end counts as none.
  paste("hello\n" + kReference + "\nCQ CQ\n12:40 no signal\nqrm\nqrn\n73\n");
  ASSERT_EQ(dialogs.boxes.size(), 4u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(dialogs.boxes[k].title, "Wrong Format?");
    EXPECT_EQ(dialogs.boxes[k].icon, ui::Dialogs::Icon::Question);
    EXPECT_EQ(dialogs.boxes[k].text,
              "No valid data found! Please use the following format: \r\n\r\n"
              "0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte");
  }
  EXPECT_EQ(dialogs.boxes[3].title, "Wrong Format?");
  EXPECT_EQ(dialogs.boxes[3].icon, ui::Dialogs::Icon::Information);
  EXPECT_EQ(dialogs.boxes[3].text, "3 more lines without beacon data were skipped.");
  EXPECT_EQ(counter(), "#1 / 1");

  dialogs.boxes.clear();
  // Setting the text anew starts the count again, so the first noise line again raises a question
  // box.
  input()->setText("noise\n" + kReference);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].icon, ui::Dialogs::Icon::Question);
}

TEST_F(MainWindowTest, TellsHowManyBeaconLinesBeyondTheHundredthWereIgnored) {
  QString text;
  // 103 lines with hours taken modulo 24; only 100 are kept. Frame 100 has 4 + 100/1000 = 4.1
  // volts.
  for (int k = 1; k <= 103; ++k) text += Beacon(QString("%1:00").arg(k % 24, 2, 10, QChar('0')), 4 + k / 1000.0) + "\n";
  paste(text);
  EXPECT_EQ(module.frames.FrameCount(), 100);
  EXPECT_EQ(counter(), "#1 / 100");
  EXPECT_EQ(status(), "Only the first 100 frames are kept; 3 more beacon lines were ignored.");
  EXPECT_EQ(chart()->rowCount(), 100);
  selector()->setValue(100);
  EXPECT_EQ(valueBox(2)->text(), "4.1");

  // A parse that stays within the limit clears the earlier status message.
  input()->setText(kReference);
  EXPECT_EQ(status(), "");
}

TEST_F(MainWindowTest, AParseInsideTheChangeMovesTheSelectorAndReselectsBatteryVolt) {
  // Beacon("", 3.9) starts with a space because its time is empty; the three frames leave the
  // selector able to reach 3.
  paste(kReference + "\n" + kReference + "\n" + Beacon("", 3.9));
  selector()->setValue(3);
  clickOption(4);
  ASSERT_EQ(background(4), kLightYellow);

  // Fewer frames: the new maximum moves the selector, whose handling runs
  // inside the change and shows the last frame.
  input()->setText(kReference + "\n" + Beacon("", 3.8));
  // The new maximum of 2 pulls the selector down from 3, which shows the last frame.
  EXPECT_EQ(selector()->value(), 2);
  EXPECT_EQ(counter(), "#2 / 2");
  EXPECT_EQ(valueBox(2)->text(), "3.8");
  // Selecting "Battery Volt" again raised its click: it is highlighted.
  EXPECT_TRUE(option(2)->isChecked());
  EXPECT_EQ(background(2), kLightYellow);
  EXPECT_EQ(background(4), kWhite);
  EXPECT_EQ(chartCaption(), "Battery Volt [V]");
}

TEST_F(MainWindowTest, AnAbsentValueLeavesItsBoxEmptyAndAGapInTheChart) {
  // The middle line stops after the volt, so its later values are absent rather than zero.
  paste(kReference + "\n0 qz9kvx kvlorb4 0 4.05v\n" + kReference);
  selector()->setValue(2);
  EXPECT_EQ(valueBox(3)->text(), "");
  EXPECT_EQ(valueBox(4)->text(), "");
  clickOption(4);
  EXPECT_EQ(chart()->value(2), std::nullopt);
  // The absent value of frame 2 splits the line of three points into two segments.
  EXPECT_EQ(chart()->segmentCount(), 2);
}

TEST_F(MainWindowTest, ALongStatusKeepsItsStartAndShowsWhollyAsATip) {
  auto* status = find<ui::StatusLine>("statusLine");
  const QString shortText = "3 frames exported to /tmp/a.csv";
  status->showMessage(shortText);
  // A message that fits gets no tip; only a message longer than the field gets one.
  EXPECT_EQ(status->toolTip(), "");
  const QString longText = "Stopped following /home/ham/logs/" + QString(120, 'x') + ".log: the file is no longer there";
  status->showMessage(longText);
  EXPECT_EQ(status->text(), longText);
  EXPECT_EQ(status->cursorPosition(), 0);
  EXPECT_EQ(status->toolTip(), longText);
  // Drawn from its start: another end looks the same, another start does not.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const auto look = [&](const QString& text) {
    status->showMessage(text);
    return status->grab().toImage();
  };
  const QImage shown = look(longText);
  // Replacing the last 12 characters leaves the grab unchanged, which shows the field draws from
  // the start and cuts off the end.
  EXPECT_EQ(look(longText.left(longText.size() - 12) + "another end."), shown);
  EXPECT_NE(look("Started following" + longText.mid(17)), shown);
}

TEST_F(MainWindowTest, InfoOpensOneWindowAndLeavesTheMainWindowUsable) {
  QAction* info = find<QAction>("infoAction");
  info->trigger();
  // A second trigger must reuse the open window, so only one visible info window is counted.
  info->trigger();
  int shown = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "infoWindow" && w->isVisible()) ++shown;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  paste(kReference);
  EXPECT_EQ(counter(), "#1 / 1");
}

TEST_F(MainWindowTest, MenusHaveTheirEntries) {
  const QList<QAction*> top = form.menuBar()->actions();
  EXPECT_EQ(top[0]->text(), "File");
  ASSERT_EQ(top.size(), 4);
  EXPECT_EQ(top[1]->text(), "View");
  EXPECT_EQ(top[2]->text(), "Audio");
  EXPECT_EQ(top[3]->text(), "Info");
  EXPECT_EQ(find<QAction>("historyAction")->text(), "History...");
  EXPECT_EQ(find<QAction>("openAction")->text(), "Open");
  EXPECT_EQ(find<QAction>("decodeAudioAction")->text(), "Decode Audio File...");
  EXPECT_EQ(find<QAction>("exitAction")->text(), "Exit");
  QAction* listen = find<QAction>("listenAction");
  EXPECT_EQ(listen->text(), "Listen");
  EXPECT_TRUE(listen->isCheckable());
  EXPECT_EQ(listen->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_EQ(find<QMenu>("inputDeviceMenu")->title(), "Input Device");
  QAction* record = find<QAction>("recordAction");
  EXPECT_EQ(record->text(), "Record the pass");
  EXPECT_TRUE(record->isCheckable());
  EXPECT_FALSE(record->isChecked());
  // The panel for audio shows only while audio is decoded.
  EXPECT_FALSE(find<QWidget>("audioDock")->isVisibleTo(&form));
}

// The exit action is triggered from inside the running loop. If it fails to end the loop, the
// watchdog ends it after 5 s with code 1 and sets timedOut.
TEST_F(MainWindowTest, ExitEndsTheEventLoop) {
  form.show();
  QTimer::singleShot(0, find<QAction>("exitAction"), &QAction::trigger);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  watchdog.start(5000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(timedOut);
}

TEST(QtDialogs, ShowsAModalBoxWithTitleIconAndText) {
  ui::QtDialogs dialogs;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // The single shot runs once the modal box's own event loop has started; it reads the box and
  // clicks Ok so that messageBox returns.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.messageBox(nullptr, "Wrong Format?", "line one\r\n\r\nline three", ui::Dialogs::Icon::Question);
  EXPECT_EQ(title, "Wrong Format?");
  // The CR LF pairs of the message reach the box as plain line feeds.
  EXPECT_EQ(text, "line one\n\nline three");
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
