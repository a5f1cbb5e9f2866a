/*
 * A line edit used as the message line: showMessage shows text from its start, and showNotice
 * remembers its text so that a later empty notice clears only that. Resizing and painting keep an
 * elided view and a full-text tooltip in step with the width.
 */
#include "ui/shared/StatusLine.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace ui {

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  connect(this, &QLineEdit::textChanged, this, &StatusLine::updateToolTip);
}

void StatusLine::showMessage(const QString& text) {
  setText(text);
  // A line edit scrolls to the cursor at the end: its start would be lost.
  setCursorPosition(0);
}

void StatusLine::showNotice(const QString& text) {
  // An empty notice asks to clear the line, and is ignored when no notice was shown or another
  // message has replaced it; e.g. a notice "Saved", then showMessage("Error"), then showNotice("")
  // leaves "Error".
  if (text.isEmpty() && (notice_.isEmpty() || this->text() != notice_)) return;
  showMessage(text);
  notice_ = text;
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  updateToolTip();
}

void StatusLine::updateToolTip() {
  const int room = contentsRect().width() - 4;
  setToolTip(fontMetrics().horizontalAdvance(text()) > room ? text() : QString());
}

void StatusLine::paintEvent(QPaintEvent* event) {
  const int room = contentsRect().width() - 4;
  if (hasFocus() || fontMetrics().horizontalAdvance(text()) <= room) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  const QRect area = contentsRect().adjusted(2, 0, -2, 0);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, room));
}

}  // namespace ui
