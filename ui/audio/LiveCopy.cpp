#include "ui/audio/LiveCopy.h"

#include <QSizePolicy>

#include "ui/shared/Fonts.h"

namespace ui {

LiveCopy::LiveCopy(QWidget* parent) : QLabel(parent) {
  setObjectName("liveCopy");
  setAccessibleName(tr("Text being received"));
  setFont(fonts::consolas(9));
  setTextFormat(Qt::PlainText);
  // As wide as the layout makes it, whatever the text's length.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setMinimumWidth(1);
}

void LiveCopy::showCopy(const QString& sofar, const QStringList& finished) {
  // The newest first: a transmission under way comes after any line the
  // report finished.
  if (!sofar.isEmpty())
    setCopy(sofar, true);
  else if (!finished.isEmpty())
    setCopy(finished.last(), false);
  else if (tentative_)
    reset();  // it ended without a line (another station's, or too short to read)
}

void LiveCopy::reset() { setCopy(QString(), false); }

void LiveCopy::setCopy(const QString& text, bool tentative) {
  tentative_ = tentative;
  if (text == copy_) return;
  copy_ = text;
  setToolTip(copy_);
  elide();
}

void LiveCopy::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void LiveCopy::elide() { setText(fontMetrics().elidedText(copy_, Qt::ElideLeft, contentsRect().width())); }

}  // namespace ui
