#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

class ScrollBar;
class StatusLine;

// The row under the chart: the screenshot button, the status line, the
// frame counter and the frame selector, placed in the window's client area.
class BottomRow : public QObject {
  Q_OBJECT
 public:
  explicit BottomRow(QWidget* client);

  QPushButton* screenshotButton() const { return screenshotButton_; }
  StatusLine* statusLine() const { return statusLine_; }
  ScrollBar* frameSelector() const { return frameSelector_; }

  // "#n / count", n being the selector's value.
  void writeCounter(int count);
  // Colours of the status line and counter for the current palette.
  void applyColours(const QPalette& palette);

 private:
  QPushButton* screenshotButton_;
  StatusLine* statusLine_;
  QLineEdit* frameCounter_;
  ScrollBar* frameSelector_;
};

}  // namespace ui
