/*
 * Exercises the shared controls. For MultiLineTextBox: its change signal, including what does not
 * count as a change; its line-end normalisation; and that a very long line stops the cursor blink
 * from repainting. For OptionButton: optionClicked on user clicks and on programmatic selection of
 * an unselected button. For ScrollBar: how a new maximum clamps and signals the value, the empty
 * range, and arrow and End key stepping. Each test builds its widgets alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>

#include "ui/shared/Controls.h"

using ui::MultiLineTextBox;
using ui::OptionButton;
using ui::ScrollBar;

TEST(MultiLineTextBox, NotifiesEveryChangeButNotTheSameText) {
  MultiLineTextBox box;
  QSignalSpy changed(&box, &MultiLineTextBox::changed);

  box.setText("a\nb");
  EXPECT_EQ(changed.count(), 1);
  box.setText("a\nb");
  // The same text again emits nothing.
  EXPECT_EQ(changed.count(), 1);

  box.show();
  box.moveCursor(QTextCursor::End);
  QTest::keyClicks(&box, "cd");
  // Each typed character is one change: 1 + 2 = 3.
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(box.text(), "a\nbcd");

  // Formatting alone is no change of the text.
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  box.selectAll();
  // textCursor() returns a copy, but a merge through it still formats the document.
  box.textCursor().mergeCharFormat(bold);
  EXPECT_EQ(changed.count(), 3);

  box.setText("");
  // Clearing non-empty text counts as a change.
  EXPECT_EQ(changed.count(), 4);
  EXPECT_EQ(box.text(), "");
}

TEST(MultiLineTextBox, HoldsEveryLineEndAsLf) {
  MultiLineTextBox box;
  // CRLF and lone CR both become LF.
  box.setText("a\r\nb\rc\nd");
  EXPECT_EQ(box.text(), "a\nb\nc\nd");
}

TEST(OptionButton, NotifiesUserClicksAndProgramSelectionOfAnUnselectedButton) {
  QGroupBox group;
  // Parented to the group, which owns them, and checking one unchecks the other.
  auto* first = new OptionButton(&group);
  auto* second = new OptionButton(&group);
  first->setGeometry(0, 0, 80, 20);
  second->setGeometry(0, 20, 80, 20);
  group.show();
  QSignalSpy firstClicks(first, &OptionButton::optionClicked);
  QSignalSpy secondClicks(second, &OptionButton::optionClicked);

  first->setSelected(true);
  EXPECT_EQ(firstClicks.count(), 1);
  first->setSelected(true);  // already selected: no notice
  EXPECT_EQ(firstClicks.count(), 1);

  // (6, 10) lies inside the 80×20 button.
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(secondClicks.count(), 1);
  EXPECT_TRUE(second->isChecked());
  EXPECT_FALSE(first->isChecked());
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, 10));  // the selected one counts too
  EXPECT_EQ(secondClicks.count(), 2);

  second->setSelected(false);
  EXPECT_FALSE(second->isChecked());
  // Deselecting emits nothing.
  EXPECT_EQ(secondClicks.count(), 2);
}

TEST(ScrollBar, NotifiesWhenANewMaximumMovesTheValue) {
  ScrollBar bar;
  QSignalSpy moved(&bar, &QScrollBar::valueChanged);
  bar.setMax(5);
  bar.setValue(5);
  ASSERT_EQ(moved.count(), 1);

  bar.setMax(3);
  // Lowering the maximum to 3 clamps the value from 5 to 3, and the clamp is signalled.
  ASSERT_EQ(moved.count(), 2);
  EXPECT_EQ(moved.last().at(0).toInt(), 3);

  // No frames: the range is empty and the value 0.
  bar.setMax(0);
  EXPECT_TRUE(bar.isEmpty());
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(moved.last().at(0).toInt(), 0);

  // With frames the range starts at 1, so a value of 0 moves up to 1.
  bar.setMax(4);
  EXPECT_EQ(bar.minimum(), 1);
  EXPECT_EQ(bar.maximum(), 4);
  EXPECT_EQ(bar.value(), 1);
  EXPECT_EQ(moved.last().at(0).toInt(), 1);
}

TEST(ScrollBar, ArrowKeysGoToThePreviousAndNextFrame) {
  ScrollBar bar;
  bar.setMax(6);
  bar.setValue(3);
  QTest::keyClick(&bar, Qt::Key_Left);
  EXPECT_EQ(bar.value(), 2);
  QTest::keyClick(&bar, Qt::Key_Right);
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(bar.value(), 4);
  QTest::keyClick(&bar, Qt::Key_End);
  EXPECT_EQ(bar.value(), 6);
}

namespace {
// Counts the paint events of the widget it watches.
struct PaintCounter : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returns false so the paint still reaches the viewport.
    return false;
  }
  int paints = 0;
};
}  // namespace

// With the cursor in a very long line, nothing is drawn again while nothing
// changes (each blink would find the cursor in the whole line's layout); an
// ordinary line's cursor blinks, redrawn at each blink.
TEST(MultiLineTextBox, ALongLineKeepsTheBoxIdle) {
  const int flash = QApplication::cursorFlashTime();
  // A 100 ms flash time makes the blink fast enough to count within the wait. The old value is put
  // back at the end.
  QApplication::setCursorFlashTime(100);
  struct Case {
    int words;
    bool blinks;
  } cases[] = {{20, true}, {50'000, false}};
  for (const Case& c : cases) {
    MultiLineTextBox box;
    box.setText(QString("eet ").repeated(c.words));
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.setFocus();
    box.moveCursor(QTextCursor::End);
    // Paints from showing and focusing are over before the counter is installed.
    QTest::qWait(150);
    PaintCounter counter;
    box.viewport()->installEventFilter(&counter);
    QTest::qWait(600);  // six blinks
    if (c.blinks)
      EXPECT_GE(counter.paints, 2) << c.words;
    else
      EXPECT_EQ(counter.paints, 0) << c.words;
  }
  QApplication::setCursorFlashTime(flash);
}
