/*
 * Builds the row of controls under the chart as children of the window's client area, each at a
 * fixed rectangle given in twips, and keeps the frame counter's text and the colours of the status
 * line and counter in step with the selector and the palette. The BottomRow object is itself a
 * child of the client widget, so Qt deletes it and the four controls with that widget.
 * writeCounter reads the selector's current value, so the selector must be set before the counter
 * is written.
 */
#include "ui/main/BottomRow.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/main/WindowColours.h"
#include "ui/shared/Controls.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/StatusLine.h"
#include "ui/shared/Twips.h"

namespace ui {

BottomRow::BottomRow(QWidget* client)
    : QObject(client),
      screenshotButton_(new QPushButton("S", client)),
      statusLine_(new StatusLine(client)),
      frameCounter_(new QLineEdit(client)),
      frameSelector_(new ScrollBar(client)) {
  // One 8.25-point sans-serif font serves all four controls of the row.
  const QFont small = fonts::sansSerif(8.25);

  screenshotButton_->setObjectName("screenshotButton");
  screenshotButton_->setGeometry(twips::rect(120, 7680, 495, 255));
  screenshotButton_->setFont(small);
  screenshotButton_->setAccessibleName(tr("Save screenshot"));
  // A click leaves the focus where it was: the button hides while the
  // window is captured, and focus would fall to the status line.
  screenshotButton_->setFocusPolicy(Qt::TabFocus);

  statusLine_->setObjectName("statusLine");
  statusLine_->setGeometry(twips::rect(720, 7680, 7095, 255));
  statusLine_->setFont(small);
  statusLine_->setAccessibleName(tr("Status"));

  frameCounter_->setObjectName("frameCounter");
  frameCounter_->setGeometry(twips::rect(7920, 7680, 735, 285));
  frameCounter_->setFrame(false);
  frameCounter_->setReadOnly(true);
  frameCounter_->setAlignment(Qt::AlignRight);
  frameCounter_->setFont(small);
  frameCounter_->setAccessibleName(tr("Frame counter"));
  // NoFocus keeps the read-only counter out of both tab and click focus.
  frameCounter_->setFocusPolicy(Qt::NoFocus);

  frameSelector_->setObjectName("frameSelector");
  frameSelector_->setGeometry(twips::rect(8760, 7680, 1095, 375));
  // The selector starts disabled, and this class does not enable it again.
  frameSelector_->setEnabled(false);
  frameSelector_->setToolTip(tr("Frame"));
  frameSelector_->setAccessibleName(tr("Frame"));
}

void BottomRow::writeCounter(int count) {
  // The frame number is read from the selector, not passed in. With the selector at 3 and a count
  // of 10, this writes "#3 / 10".
  frameCounter_->setText(QString("#%1 / %2").arg(frameSelector_->value()).arg(count));
}

void BottomRow::applyColours(const QPalette& palette) {
  // Both boxes take the palette's button colour as their background. The status text colour comes
  // from WindowColours for the same palette, and the counter text uses the window text colour.
  const QColor buttonFace = palette.color(QPalette::Button);
  QPalette status = statusLine_->palette();
  status.setColor(QPalette::Base, buttonFace);
  status.setColor(QPalette::Text, WindowColours::For(palette).status);
  statusLine_->setPalette(status);
  QPalette counter = frameCounter_->palette();
  counter.setColor(QPalette::Base, buttonFace);
  counter.setColor(QPalette::Text, palette.color(QPalette::WindowText));
  frameCounter_->setPalette(counter);
}

}  // namespace ui
