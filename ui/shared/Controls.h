#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>

class QMimeData;

// Thin layers over Qt's widgets that give the change and click notices the
// window's handlers are written against.
namespace ui {

// A multi-line text box. changed() fires on every change of the text, typed,
// pasted or set by the program, and never when the text is set to what it
// already holds. Qt turns every line end into LF. The cursor stops blinking
// on a line too long to lay out cheaply: each blink would place the cursor
// in the whole line again.
class MultiLineTextBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MultiLineTextBox(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);

  // Edits by the program that its handlers already know of: no changed()
  // notice, and no step to undo. Lines count from 0.
  void setTextQuietly(const QString& text);
  void removeLineQuietly(int line);
  void replaceLineQuietly(int line, const QString& text);
  // Adds `text` at the end, on a line of its own.
  void appendQuietly(const QString& text);

 signals:
  void changed();
  void fileDropped(const QString& path);
  // A text pasted or dropped into the box (not typed), after it is in.
  void pasted(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void onTextChanged();
  template <typename Edit>
  void editQuietly(Edit&& edit);

  QString text_;
  bool quiet_ = false;             // the program is editing quietly
  QObject* textControl_ = nullptr;  // Qt's editor inside the box, which blinks the cursor
  QElapsedTimer sinceDoubleClick_;
};

// An option button of a group. optionClicked() fires on every user click
// (also on the button already selected) and when the program selects a button
// that was not selected.
class OptionButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit OptionButton(QWidget* parent = nullptr);

  void setSelected(bool selected);

 signals:
  void optionClicked();
};

// A horizontal scroll bar whose minimum is 1. A maximum below 1 leaves the
// range empty, with the value 0; a maximum of 1 or more brings the minimum
// back to 1. valueChanged() fires whenever the value moves, by the user or
// because a new maximum moved it into range. The Left and Right keys go to
// the previous and next frame.
// The first local file that `data` names, or an empty text.
QString DroppedFile(const QMimeData* data);

class ScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  explicit ScrollBar(QWidget* parent = nullptr);

  void setMax(int max);
  bool isEmpty() const { return maximum() < 1; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
