// The frame history from the windows: what the main window stores (paste,
// open, drop, follow; never typing) and the history window's parameters,
// ranges, pass list, export and delete.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QScreen>
#include <QToolTip>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "OpenFinishes.h"
#include "RecordingDialogs.h"
#include "history/HistoryStore.h"
#include "ui/shared/Controls.h"
#include "ui/main/MainWindow.h"
#include "ui/history/HistoryChart.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/history/HistoryWindow.h"
#include "ui/input/LiveInput.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/WindowSettings.h"

namespace {

using history::kHour;
using history::kMinute;

QString Beacon(const QString& time, double volts, const QString& status = "eeeeetettte") {
  return (time.isEmpty() ? QString() : time + " ") + "0 qz9kvx kvlorb4 0 " + QString::number(volts) +
         "v 0.13a 10.37d " + status + "\n";
}

class HistoryFromMainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    QFile conf(dir.filePath("conf.ini"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("HISTORY = frames.sqlite3\n");
    conf.close();
    module.programFolder = dir.path().toStdString();
    form = std::make_unique<ui::MainWindow>(module, dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Frames in the history file once the window's writes are in, read as
  // the next run of the program would.
  int stored() {
    form->findChild<ui::HistoryRecorder*>()->waitForWrites();
    history::HistoryStore store;
    EXPECT_EQ(store.open(dir.filePath("frames.sqlite3").toStdString()).state, history::StoreState::Writable);
    return store.frameCount();
  }

  QString write(const QString& name, const QString& text, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(mode));
    file.write(text.toUtf8());
    return file.fileName();
  }

  ui::MultiLineTextBox* input() { return form->findChild<ui::MultiLineTextBox*>("inputBox"); }
  QAction* action(const char* name) { return form->findChild<QAction*>(name); }
  QString counter() { return form->findChild<QLineEdit*>("frameCounter")->text(); }

  QTemporaryDir dir;
  ui::ProgramState module;
  RecordingDialogs dialogs;
  std::unique_ptr<ui::MainWindow> form;
};

TEST_F(HistoryFromMainWindowTest, StoresPastedOpenedDroppedAndFollowedLinesButNotTypedOnes) {
  // Typed by hand, key by key: shown, never stored.
  input()->setFocus();
  QTest::keyClicks(input(), Beacon("00:01", 4.0).trimmed());
  QTest::keyClick(input(), Qt::Key_Return);
  EXPECT_EQ(counter(), "#1 / 1");
  EXPECT_EQ(stored(), 0);

  // Pasted, twice: stored once.
  const QString log = Beacon("00:02", 4.1) + Beacon("", 4.2) + "noise\n" + Beacon("00:03", 4.3);
  input()->setText("");
  QApplication::clipboard()->setText(log);
  input()->paste();
  EXPECT_EQ(counter(), "#1 / 3");
  EXPECT_EQ(stored(), 3);
  input()->paste();
  EXPECT_EQ(stored(), 3);

  // Opened, then the same file dropped: stored once; another file dropped adds its own.
  dialogs.fileToOpen = write("pass.txt", Beacon("00:10", 3.9) + Beacon("00:11", 3.8));
  action("openAction")->trigger();
  ASSERT_TRUE(OpenFinishes(*form));
  EXPECT_EQ(stored(), 5);
  const auto drop = [this](const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    QDropEvent event(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &event);
    ASSERT_TRUE(OpenFinishes(*form));
  };
  drop(dialogs.fileToOpen);
  EXPECT_EQ(stored(), 5);
  drop(write("other.txt", Beacon("00:20", 3.7)));
  EXPECT_EQ(stored(), 6);

  // Followed: the lines there at the start, then each new one.
  dialogs.fileToOpen = write("decoder.log", Beacon("00:30", 3.6) + Beacon("", 3.6));
  action("followAction")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == 8; }, 3000)) << stored();
  write("decoder.log", Beacon("", 3.6), QIODevice::Append);
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == 9; }, 3000)) << stored();
  EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(HistoryFromMainWindowTest, ViewMenuOpensTheHistoryWindowOnItsFrames) {
  dialogs.fileToOpen = write("pass.txt", Beacon("00:10", 3.9) + Beacon("00:11", 3.8));
  action("openAction")->trigger();
  ASSERT_TRUE(OpenFinishes(*form));
  ASSERT_EQ(action("historyAction")->shortcut(), QKeySequence("Ctrl+H"));
  action("historyAction")->trigger();
  auto* window = qobject_cast<ui::HistoryWindow*>(QApplication::activeWindow());
  if (!window)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* h = qobject_cast<ui::HistoryWindow*>(w)) window = h;
  ASSERT_NE(window, nullptr);
  // The frames are written off the window's thread; the window shows them
  // once they are in.
  EXPECT_TRUE(QTest::qWaitFor([window] { return window->shownFrames() == 2; }, 5000)) << window->shownFrames();
  window->close();
}

// Lines that come through the live input (sound card, audio file) are kept
// at the start time their source gives, each new line even when equal to
// the one before; the source read again from its start adds nothing.
TEST(HistoryLiveTest, LiveLinesAreKeptAtTheirSourcesStartTime) {
  QTemporaryDir dir;
  ui::HistoryRecorder recorder;
  ASSERT_TRUE(recorder.open(dir.filePath("h.sqlite3").toStdString(), dir.path()).isEmpty());
  ui::MultiLineTextBox box;
  telemetry::FrameTable frames;
  ui::LiveInput live(&box, frames);
  QObject::connect(&live, &ui::LiveInput::arrived, &recorder, &ui::HistoryRecorder::recordLive);

  const QDateTime start = QDateTime::fromString("2026-12-13T12:34:05Z", Qt::ISODate);
  live.setOrigin("recording.wav", start);
  live.append(Beacon("", 4.1));
  live.append(Beacon("", 4.1) + "noise\n");
  live.restart(Beacon("", 4.1) + Beacon("", 4.1));
  EXPECT_EQ(frames.FrameCount(), 2);
  recorder.waitForWrites();
  const auto samples = recorder.store().samples({0, start.toMSecsSinceEpoch() + kHour}, {2});
  ASSERT_EQ(samples[0].size(), 2u);
  for (const history::Sample& s : samples[0]) EXPECT_EQ(s.t, start.toMSecsSinceEpoch());
}

// Another program holding the history's write lock: a paste of thousands of
// lines returns at once and the window goes on handling its events; once the
// lock is free the paste is stored whole and the history stays on.
TEST(HistoryRecorderTest, ArrivalWaitsForAnotherWritersLockWithoutHoldingUpTheWindow) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("h.sqlite3").toStdString();
  ui::HistoryRecorder recorder;
  ASSERT_TRUE(recorder.open(path, dir.path()).isEmpty());
  QStringList statuses;
  QObject::connect(&recorder, &ui::HistoryRecorder::status, [&](const QString& text) { statuses << text; });
  recorder.waitForWrites();

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  constexpr int kLines = 5000;
  QString log;
  for (int i = 0; i < kLines; ++i) log += Beacon("12:00", 3.0 + i / 10000.0);
  recorder.recordPaste(log, QDateTime::fromString("2026-12-13T13:00:00Z", Qt::ISODate));
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
  EXPECT_TRUE(recorder.isOn());
  EXPECT_EQ(recorder.store().frameCount(), 0);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  recorder.waitForWrites();
  EXPECT_TRUE(statuses.isEmpty()) << statuses.join('\n').toStdString();
  EXPECT_TRUE(recorder.isOn());
  EXPECT_EQ(recorder.store().frameCount(), kLines);
}

// A damaged history is moved aside and named once in the status line; one
// that cannot be written (here its name is a folder, which even root cannot
// write as a file) turns the history off; the window works on either way.
TEST(HistoryStatusTest, DamagedOrUnwritableHistoryIsReportedInTheStatusLine) {
  struct Case {
    const char* what;
    std::function<void(const QString& path)> prepare;
    QString status;
  } cases[] = {
      {"damaged",
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("not a database\n");
       },
       "The damaged history was moved to "},
      {"unwritable", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, "History off for this run: "},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("frames.sqlite3");
    c.prepare(path);
    QFile conf(dir.filePath("conf.ini"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("HISTORY=frames.sqlite3\n");
    conf.close();
    ui::ProgramState module;
    module.programFolder = dir.path().toStdString();
    RecordingDialogs dialogs;
    ui::MainWindow form(module, dialogs);
    auto* status = form.findChild<QLineEdit*>("statusLine");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status->text().isEmpty(); }, 3000)) << c.what;
    EXPECT_TRUE(status->text().startsWith(c.status)) << c.what << ": " << status->text().toStdString();
    auto* input = form.findChild<ui::MultiLineTextBox*>("inputBox");
    QApplication::clipboard()->setText(Beacon("00:02", 4.1));
    input->paste();
    EXPECT_EQ(form.findChild<QLineEdit*>("frameCounter")->text(), "#1 / 1") << c.what;
    EXPECT_TRUE(dialogs.boxes.empty()) << c.what;
  }
}

class HistoryWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(recorder.open(dir.filePath("h.sqlite3").toStdString(), dir.path()).isEmpty());
    // Two passes, over an hour apart: three frames, then two; the voice IC
    // flag (parameter 5) goes 0, 1, 0 and then stays 1.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    first = now.addMSecs(-3 * kHour);
    second = now.addMSecs(-kHour);
    recorder.recordLive(Beacon("", 4.1), "sound card", first, false);
    recorder.recordLive(Beacon("", 4.0, "etttttttttt"), "sound card", first.addMSecs(kMinute), false);
    recorder.recordLive(Beacon("", 3.9), "sound card", first.addMSecs(2 * kMinute), false);
    recorder.recordLive(Beacon("", 3.8, "etttttttttt"), "sound card", second, false);
    recorder.recordLive(Beacon("", 3.7, "etttttttttt"), "sound card", second.addMSecs(kMinute), false);
    recorder.waitForWrites();
    ui::WindowSettings()->clear();  // no choice kept from an earlier test
    window = std::make_unique<ui::HistoryWindow>(recorder, dialogs);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QCheckBox* parameter(int i) { return window->findChild<QCheckBox*>(QString("historyParameter(%1)").arg(i)); }
  QListWidget* passes() { return window->findChild<QListWidget*>("historyPasses"); }
  void choose(std::initializer_list<int> chosen) {
    for (int i = 0; i < telemetry::kParameterCount; ++i)
      if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) parameter(i)->setChecked(true);
    for (int i = 0; i < telemetry::kParameterCount; ++i)
      if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) parameter(i)->setChecked(false);
  }

  QTemporaryDir dir;
  ui::HistoryRecorder recorder;
  RecordingDialogs dialogs;
  QDateTime first, second;
  std::unique_ptr<ui::HistoryWindow> window;
};

TEST_F(HistoryWindowTest, ChartsChosenParametersWithABreakBetweenPasses) {
  EXPECT_EQ(window->chosenParameters(), (std::vector<int>{2, 4}));
  EXPECT_EQ(window->shownFrames(), 5);
  EXPECT_EQ(window->chart()->runCount(2), 2);
  EXPECT_EQ(window->chart()->runCount(4), 2);

  // A number joins its points, a flag steps from one value to the next.
  choose({2});
  EXPECT_EQ(window->chart()->pointCount(), 5);
  choose({5});
  EXPECT_EQ(window->chart()->pointCount(), (3 + 2) + (2 + 1));

  // At most four parameters, at least one.
  choose({0, 1, 2, 3});
  EXPECT_FALSE(parameter(4)->isEnabled());
  EXPECT_TRUE(parameter(3)->isEnabled());
  choose({7});
  parameter(7)->setChecked(false);
  EXPECT_TRUE(parameter(7)->isChecked());
  EXPECT_EQ(window->chosenParameters(), std::vector<int>{7});
}

TEST_F(HistoryWindowTest, RangesAndThePassList) {
  struct Case {
    ui::HistoryWindow::Range range;
    int frames;
  } cases[] = {{ui::HistoryWindow::LastPass, 2},
               {ui::HistoryWindow::Last24Hours, 5},
               {ui::HistoryWindow::Last7Days, 5},
               {ui::HistoryWindow::Everything, 5}};
  for (const Case& c : cases) {
    window->setRange(c.range);
    EXPECT_EQ(window->shownFrames(), c.frames) << c.range;
  }
  window->setFromTo({second.toMSecsSinceEpoch() + 2 * kMinute, second.toMSecsSinceEpoch() + 3 * kMinute});
  EXPECT_EQ(window->shownFrames(), 0);

  ASSERT_EQ(passes()->count(), 2);
  EXPECT_EQ(passes()->item(0)->text(), second.toString("yyyy-MM-dd HH:mm") + " UTC  (2 frames)");
  EXPECT_EQ(passes()->item(1)->text(), first.toString("yyyy-MM-dd HH:mm") + " UTC  (3 frames)");
  passes()->setCurrentRow(1);
  EXPECT_EQ(window->shownFrames(), 3);
  EXPECT_EQ(window->chart()->runCount(2), 1);

  // Hovering the first frame names its time and values.
  auto* chart = window->chart();
  QLineSeries* line = nullptr;
  for (QAbstractSeries* s : chart->chart()->series())
    if ((line = qobject_cast<QLineSeries*>(s)) && line->name().startsWith("Battery Volt")) break;
  ASSERT_NE(line, nullptr);
  const QPointF scene = chart->chart()->mapToPosition(line->at(0), line);
  const QString tip = chart->tipAt(chart->mapFromScene(scene));
  EXPECT_TRUE(tip.startsWith(first.toString("yyyy-MM-ddTHH:mm:ssZ"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains("Battery Volt [V]: 4.1")) << tip.toStdString();
}

TEST_F(HistoryWindowTest, ExportsAndDeletesTheFramesInView) {
  dialogs.fileToSave = dir.filePath("history.csv");
  window->findChild<QAction*>("historyExportAction")->trigger();
  QFile csv(dialogs.fileToSave);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QList<QByteArray> rows = csv.readAll().split('\n');
  ASSERT_EQ(rows.size(), 1 + 5 + 1);  // header, frames, after the last CR LF
  EXPECT_TRUE(rows[0].startsWith("Received (UTC),Reset Notice,"));
  EXPECT_TRUE(rows[1].startsWith(first.toString("yyyy-MM-ddTHH:mm:ssZ,NO,").toUtf8())) << rows[1].toStdString();

  QAction* erase = window->findChild<QAction*>("historyDeleteAction");
  passes()->setCurrentRow(0);
  dialogs.answerYes = false;
  erase->trigger();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(dialogs.questions[0].text.contains("Delete the 2 frames")) << dialogs.questions[0].text.toStdString();
  EXPECT_EQ(recorder.store().frameCount(), 5);
  dialogs.answerYes = true;
  erase->trigger();
  EXPECT_EQ(recorder.store().frameCount(), 3);
  EXPECT_EQ(passes()->count(), 1);
}

TEST_F(HistoryWindowTest, HoverTipsShowWithoutAClickAndFromToFollowTheView) {
  auto* chart = window->chart();
  // The first point along the middle of the plot whose tip names a frame.
  const QRect plot = chart->mapFromScene(chart->chart()->plotArea()).boundingRect();
  QPoint at;
  for (int x = plot.left(); x < plot.right() && at.isNull(); ++x)
    for (int y = plot.top(); y < plot.bottom() && at.isNull(); y += 4)
      if (!chart->tipAt(QPointF(x, y)).isEmpty()) at = QPoint(x, y);
  ASSERT_FALSE(at.isNull());
  QTest::mouseMove(chart->viewport(), at);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 2000));
  EXPECT_EQ(QToolTip::text(), chart->tipAt(at));

  // A zoom with the wheel: From and To show the span now in view.
  QWheelEvent wheel(QPointF(plot.center()), chart->viewport()->mapToGlobal(QPointF(plot.center())), QPoint(),
                    QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(chart->viewport(), &wheel);
  const history::TimeRange view = chart->view();
  ASSERT_LT(view.to - view.from, second.toMSecsSinceEpoch() + kMinute - first.toMSecsSinceEpoch());
  const auto minute = [](history::Millis t) {
    return QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString("yyyy-MM-dd HH:mm");
  };
  EXPECT_EQ(window->findChild<QDateTimeEdit*>("historyFrom")->text(), minute(view.from));
  EXPECT_EQ(window->findChild<QDateTimeEdit*>("historyTo")->text(), minute(view.to));
}

TEST_F(HistoryWindowTest, ChosenParametersAreKeptForTheNextWindow) {
  choose({3, 5, 9});
  window.reset();
  window = std::make_unique<ui::HistoryWindow>(recorder, dialogs);
  EXPECT_EQ(window->chosenParameters(), (std::vector<int>{3, 5, 9}));
}

TEST_F(HistoryWindowTest, FitsItsScreenAndFollowsADarkPalette) {
  const QRect available = window->screen()->availableGeometry();
  EXPECT_LE(window->frameGeometry().width(), available.width());
  EXPECT_LE(window->frameGeometry().height(), available.height());

  QPalette dark;
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  window->setPalette(dark);
  const QImage shot = window->chart()->grab().toImage();
  const QRect plot = window->chart()->mapFromScene(window->chart()->chart()->plotArea()).boundingRect();
  // The plot's background, away from the lines: dark, not white.
  EXPECT_LT(shot.pixelColor(plot.left() + 3, plot.bottom() - 3).lightness(), 100);
}

}  // namespace
