#include "ui/Controls.h"

namespace ui {

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {
  connect(this, &QPlainTextEdit::textChanged, this, &MultiLineTextBox::onTextChanged);
}

void MultiLineTextBox::setText(const QString& text) {
  if (text == text_) return;
  setPlainText(text);
}

// Qt also reports format-only changes and setting the same text; only a new
// text is a change.
void MultiLineTextBox::onTextChanged() {
  QString now = toPlainText();
  if (now == text_) return;
  text_ = std::move(now);
  emit changed();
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

void ScrollBar::setMax(int max) {
  if (max >= 1)
    setRange(1, max);
  else
    setRange(0, 0);
}

}  // namespace ui
