// The window's way to the server: the history recorder hands the frames it
// writes to the forwarder, wired as the main window wires them, and the
// History window's hover text tells each frame's state.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTest>

#include "RecordingDialogs.h"
#include "forward/Forwarder.h"
#include "tests/forward/SidsServer.h"
#include "ui/history/HistoryChart.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/history/HistoryWindow.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/Controls.h"
#include "ui/shared/ProgramState.h"

namespace {

// Two of the three lines carry beacon data, so one paste should store and forward two frames, as
// both tests expect.
const char* const kLog =
    "12:00 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.17d eeeeeteette\n"
    "noise\n"
    "0 qz9kvx kvlorb4 0 4.17v 0.17a 10.18d eeeeetettte\n";

TEST(ForwardFromTheWindow, PastedFramesGoOnceAndTheChartTellsTheirState) {
  SidsServer server;
  ASSERT_TRUE(server.listen());
  QTemporaryDir dir;
  ui::HistoryRecorder recorder;
  const QString path = dir.filePath("h.sqlite3");
  ASSERT_TRUE(recorder.open(path.toStdString(), dir.path()).isEmpty());
  forward::Forwarder forwarder;
  // The station comes from settings text with every field forwarding needs plus the local server's
  // URL. available() must hold; otherwise missingText names what is lacking.
  forwarder.setStation(forward::ReadStation(settings::ParseSettings(
      "CALLSIGN=QB5RT\nLATITUDE=52.52\nLONGITUDE=13.405\nNORAD_ID=99999\nFORWARD=on\nSIDS_URL=" +
          server.url().toStdString(),
      '/')));
  ASSERT_TRUE(forwarder.available()) << forwarder.missingText().toStdString();
  ASSERT_EQ(forwarder.openHistory(path), "");
  forwarder.setEnabled(true);
  // Wired as the main window wires them: each batch the recorder stores is handed to the
  // forwarder.
  QObject::connect(&recorder, &ui::HistoryRecorder::stored, &forwarder, &forward::Forwarder::framesStored);

  const QDateTime at = QDateTime::currentDateTimeUtc();
  recorder.recordPaste(kLog, at);
  recorder.recordPaste(kLog, at);  // a repeat: not stored, not sent
  // Waits until both frames are forwarded and no request is pending, so the server's count of two
  // is final.
  ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.counts().forwarded == 2 && forwarder.isIdle(); }, 10000));
  EXPECT_EQ(server.requests.size(), 2);

  RecordingDialogs dialogs;
  ui::HistoryWindow window(recorder, dialogs);
  // The hover text asks the forwarder for the state of the frame at each time, and the first
  // frame's text must say it was forwarded.
  window.chart()->setFrameNote([&](history::Millis t) { return forwarder.stateTextAt(t); });
  window.setRange(ui::HistoryWindow::Everything);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ui::HistoryChart* chart = window.chart();
  QLineSeries* line = nullptr;
  for (QAbstractSeries* s : chart->chart()->series())
    if ((line = qobject_cast<QLineSeries*>(s)) && line->count() > 0) break;
  ASSERT_NE(line, nullptr);
  // The first point is mapped from chart values to scene and then to view coordinates, where its
  // tip is read.
  const QString tip = chart->tipAt(chart->mapFromScene(chart->chart()->mapToPosition(line->at(0), line)));
  EXPECT_TRUE(tip.contains("\nForwarded ")) << tip.toStdString();
}

// The window itself: the menu entry follows the station settings, and a
// pasted frame reaches the server; a typed one never does.
TEST(ForwardFromTheWindow, TheMenuEntryFollowsTheSettingsAndPastedFramesGo) {
  SidsServer server;
  ASSERT_TRUE(server.listen());
  // The incomplete settings lack position and satellite number, so the entry must be disabled,
  // unchecked and name LATITUDE in its tip. The complete settings enable and check it.
  struct Case {
    const char* what;
    QByteArray conf;
    bool enabled;
  } cases[] = {
      {"incomplete", "CALLSIGN=QB5RT\nFORWARD=on\n", false},
      {"complete", "CALLSIGN=QB5RT\nLATITUDE=52.52\nLONGITUDE=13.405\nNORAD_ID=99999\nFORWARD=on\nSIDS_URL=" +
                       server.url().toUtf8() + "\n",
       true},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    QFile conf(dir.filePath("conf.ini"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // Each case also names a history file, which is read from the folder given as programFolder.
    conf.write(c.conf + "HISTORY=h.sqlite3\n");
    conf.close();
    ui::ProgramState state;
    state.programFolder = dir.path().toStdString();
    RecordingDialogs dialogs;
    ui::MainWindow window(state, dialogs);
    auto* action = window.findChild<QAction*>("forwardAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(action->isChecked(), c.enabled) << c.what;
    if (!c.enabled) {
      EXPECT_TRUE(action->toolTip().contains("LATITUDE")) << action->toolTip().toStdString();
      continue;
    }
    auto* input = window.findChild<ui::MultiLineTextBox*>("inputBox");
    // A typed frame is entered and cleared first; only the two pasted frames may reach the server.
    QTest::keyClicks(input, "0 qz9kvx kvlorb4 0 4.11v 0.13a 10.37d eeeeetettte");  // typed
    input->clear();
    QApplication::clipboard()->setText(kLog);
    input->paste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 2; }, 10000)) << server.requests.size();
    // After the two requests arrive, a short wait shows that no third follows, either for the
    // typed frame or as a repeat.
    QTest::qWait(300);
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<QLineEdit*>("statusLine")->text().contains("2 forwarded"); }, 5000))
        << window.findChild<QLineEdit*>("statusLine")->text().toStdString();
  }
}

}  // namespace
