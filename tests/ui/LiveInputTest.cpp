// The path by which live lines reach the input box and the frame table.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "QtPrinters.h"
#include "telemetry/BeaconParser.h"
#include "ui/shared/Controls.h"
#include "ui/input/LiveInput.h"

namespace {

QString Beacon(int minute, double volts) {
  return QString("12:%1 0 qz9kvx kvlorb4 0 %2v 0.13a 10.37d eeeeetettte\n")
      .arg(minute % 60, 2, 10, QChar('0'))
      .arg(volts);
}

class LiveInputTest : public testing::Test {
 protected:
  // What a parse of the box's whole text gives.
  telemetry::FrameTable parsedBox() {
    telemetry::FrameTable parsed;
    const QByteArray text = box.text().toUtf8();
    telemetry::ParseText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), parsed, {});
    return parsed;
  }
  void expectTableMirrorsTheBox() {
    const telemetry::FrameTable parsed = parsedBox();
    ASSERT_EQ(frames.FrameCount(), parsed.FrameCount());
    for (int n = 1; n <= parsed.FrameCount(); ++n) {
      EXPECT_EQ(frames.at(n).Value, parsed.at(n).Value) << n;
      EXPECT_EQ(frames.at(n).TimeLabel, parsed.at(n).TimeLabel) << n;
    }
    EXPECT_EQ(box.text(), box.toPlainText());
  }

  ui::MultiLineTextBox box;
  telemetry::FrameTable frames;
  ui::LiveInput live{&box, frames};
  QSignalSpy changed{&live, &ui::LiveInput::changed};
  QSignalSpy typed{&box, &ui::MultiLineTextBox::changed};
};

TEST_F(LiveInputTest, AppendsOnlyTheNewLinesAndMovesTheTableWithThem) {
  live.restart(Beacon(0, 4.2) + "qrm\n");
  EXPECT_EQ(box.text(), Beacon(0, 4.2) + "qrm\n");
  EXPECT_EQ(frames.FrameCount(), 1);

  // The user's cursor on the first line stays there: the text is not set anew.
  QTextCursor cursor = box.textCursor();
  cursor.setPosition(5);
  box.setTextCursor(cursor);
  const QTextBlock first = box.document()->firstBlock();
  live.append(Beacon(1, 4.1).chopped(1) + "\r\n" + "12:02 static\r" + Beacon(2, 4.0));
  // Lines right after others wait a moment, to be taken with those after them.
  EXPECT_EQ(frames.FrameCount(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames.FrameCount() == 3; }, 1000));
  EXPECT_EQ(box.textCursor().position(), 5);
  EXPECT_EQ(box.document()->firstBlock(), first);
  EXPECT_EQ(box.text().toStdString(),
            (Beacon(0, 4.2) + "qrm\n" + Beacon(1, 4.1) + "12:02 static\n" + Beacon(2, 4.0)).toStdString());
  EXPECT_EQ(frames.FrameCount(), 3);
  EXPECT_EQ(frames.at(3).Value[2], 4.0);
  EXPECT_EQ(live.linesWithoutBeacon(), 2);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.last().at(0).toInt(), 0);
  EXPECT_EQ(typed.count(), 0);  // no parse by hand runs for live lines
  expectTableMirrorsTheBox();
}

TEST_F(LiveInputTest, ANoisyPassStaysBoundedAndCountsEveryNoiseLine) {
  live.restart({});
  for (int k = 0; k < 150; ++k) {
    live.append(Beacon(k, 4.0 + k / 1000.0) + "qrm " + QString::number(k) + "\n\n");
    if (k >= 99) live.flush();  // one by one from the hundredth on
  }
  EXPECT_EQ(frames.FrameCount(), 100);
  EXPECT_EQ(frames.at(100).Value[2], 4.149);
  EXPECT_EQ(changed.last().at(0).toInt(), 1);  // the oldest frame went
  EXPECT_EQ(live.scrolledOut(), 50);
  EXPECT_EQ(live.linesWithoutBeacon(), 150);
  // 100 beacon lines and the newest 100 lines without beacon data (blank ones too).
  EXPECT_EQ(box.document()->blockCount(), 200 + 1);
  EXPECT_TRUE(box.text().endsWith(Beacon(149, 4.149) + "qrm 149\n\n"));
  expectTableMirrorsTheBox();

  for (int k = 0; k < 500; ++k) live.append("static " + QString::number(k) + "\n");
  live.flush();
  EXPECT_EQ(live.linesWithoutBeacon(), 650);
  EXPECT_EQ(frames.FrameCount(), 100);
  EXPECT_EQ(box.document()->blockCount(), 200 + 1);
  EXPECT_TRUE(box.text().startsWith(Beacon(50, 4.05)));
  expectTableMirrorsTheBox();
}

TEST_F(LiveInputTest, AfterAnEditByHandTheNextLinesFollowTheEditedText) {
  live.restart(Beacon(0, 4.2));
  box.setText(Beacon(5, 3.5) + "no signal");  // as typed: no final line end
  frames.clear();
  live.append(Beacon(6, 3.6));
  live.flush();
  EXPECT_EQ(box.text(), Beacon(5, 3.5) + "no signal\n" + Beacon(6, 3.6));
  EXPECT_EQ(frames.FrameCount(), 2);
  expectTableMirrorsTheBox();
}

TEST_F(LiveInputTest, LinesWaitWhileHeldAndARestartReplacesWhatWaits) {
  live.restart(Beacon(0, 4.2));
  live.hold();
  live.append(Beacon(1, 4.1));
  live.restart(Beacon(9, 3.9));
  live.append(Beacon(10, 3.8));
  EXPECT_EQ(frames.FrameCount(), 1);
  live.release();
  EXPECT_EQ(frames.FrameCount(), 1);  // applied once the event loop runs
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames.FrameCount() == 2; }, 1000));
  EXPECT_EQ(box.text(), Beacon(9, 3.9) + Beacon(10, 3.8));
  expectTableMirrorsTheBox();
}

}  // namespace
