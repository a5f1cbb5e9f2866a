#include "ui/shared/Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

namespace ui {

namespace {
// Longer lines than this keep a steady cursor.
constexpr int kBlinkingLineLimit = 10'000;
}  // namespace

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {
  connect(this, &QPlainTextEdit::textChanged, this, &MultiLineTextBox::onTextChanged);
  // Qt's editor blinks the cursor from its own timer, and each blink finds
  // the cursor's place in its line's layout, over the whole line.
  for (QObject* child : children())
    if (child->inherits("QWidgetTextControl")) textControl_ = child;
  if (textControl_) textControl_->installEventFilter(this);
}

bool MultiLineTextBox::eventFilter(QObject* watched, QEvent* event) {
  // The editor's timers are the blink and, for a moment after a double
  // click, the one that ends the wait for a triple click: that one passes.
  if (watched == textControl_ && event->type() == QEvent::Timer &&
      textCursor().block().length() > kBlinkingLineLimit &&
      !(sinceDoubleClick_.isValid() && sinceDoubleClick_.elapsed() < 2 * QApplication::doubleClickInterval()))
    return true;
  return QPlainTextEdit::eventFilter(watched, event);
}

void MultiLineTextBox::mouseDoubleClickEvent(QMouseEvent* event) {
  sinceDoubleClick_.start();
  QPlainTextEdit::mouseDoubleClickEvent(event);
}

void MultiLineTextBox::setText(const QString& text) {
  if (text == text_) return;
  setPlainText(text);
}

// Each quiet edit keeps text() in step by the same edit on it: the box's
// positions and those of its plain text are the same, one per character and
// one per line end.
template <typename Edit>
void MultiLineTextBox::editQuietly(Edit&& edit) {
  QTextDocument* doc = document();
  quiet_ = true;
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  edit(cursor);
  doc->setUndoRedoEnabled(true);
  quiet_ = false;
}

void MultiLineTextBox::setTextQuietly(const QString& text) {
  if (text == text_) return;
  quiet_ = true;
  setPlainText(text);
  quiet_ = false;
  text_ = text;
}

void MultiLineTextBox::removeLineQuietly(int line) {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  editQuietly([&](QTextCursor& cursor) {
    int start = block.position();
    int end = start + block.length() - 1;
    if (block.next().isValid())
      end = block.next().position();  // with its line end
    else if (start > 0)
      --start;  // the last line: with the line end before it
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    text_.remove(start, end - start);
  });
}

void MultiLineTextBox::replaceLineQuietly(int line, const QString& text) {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  editQuietly([&](QTextCursor& cursor) {
    const int start = block.position();
    const int length = block.length() - 1;
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    text_.replace(start, length, text);
  });
}

void MultiLineTextBox::appendQuietly(const QString& text) {
  if (text.isEmpty()) return;
  const QString added = text_.isEmpty() || text_.endsWith('\n') ? text : QStringLiteral("\n") + text;
  editQuietly([&](QTextCursor& cursor) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
    text_ += added;
  });
}

// Qt also reports format-only changes and setting the same text; only a new
// text is a change.
void MultiLineTextBox::onTextChanged() {
  if (quiet_) return;
  QString now = toPlainText();
  if (now == text_) return;
  text_ = std::move(now);
  emit changed();
}

bool MultiLineTextBox::canInsertFromMimeData(const QMimeData* source) const {
  return !DroppedFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void MultiLineTextBox::insertFromMimeData(const QMimeData* source) {
  const QString file = DroppedFile(source);
  if (!file.isEmpty()) {
    emit fileDropped(file);
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
  if (source && source->hasText()) emit pasted(source->text());
}

QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) {
  connect(this, &QAbstractButton::clicked, this, &OptionButton::optionClicked);
}

void OptionButton::setSelected(bool selected) {
  if (selected == isChecked()) return;
  if (selected) {
    setChecked(true);
    emit optionClicked();
    return;
  }
  // An exclusive group keeps one button checked; step outside it to clear.
  const bool exclusive = autoExclusive();
  setAutoExclusive(false);
  setChecked(false);
  setAutoExclusive(exclusive);
}

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setRange(1, 1);
  setValue(1);
  setSingleStep(1);
  setPageStep(1);
}

// Scroll bars invert their controls so the wheel scrolls the natural way,
// which also turns Left into "next" on a horizontal bar.
void ScrollBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    const bool forward = (event->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft);
    triggerAction(forward ? SliderSingleStepAdd : SliderSingleStepSub);
    event->accept();
    return;
  }
  QScrollBar::keyPressEvent(event);
}

void ScrollBar::setMax(int max) {
  if (max >= 1)
    setRange(1, max);
  else
    setRange(0, 0);
}

}  // namespace ui
