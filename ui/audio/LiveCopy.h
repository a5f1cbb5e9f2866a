#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

namespace ui {

// The copy of the transmission being heard, under the waterfall: its text
// as it is decoded, then the finished line in its place (as the input shows
// it, led by its "HH:MM"), which stays until the next transmission begins.
// Monospace, as the input box; a text too long for the strip keeps its
// newest characters and loses its start to an ellipsis; the tooltip holds
// all of it.
class LiveCopy : public QLabel {
  Q_OBJECT
 public:
  explicit LiveCopy(QWidget* parent = nullptr);

  // What a report says: the text so far of the transmission in progress
  // (empty when none is), and the lines finished since the last report.
  void showCopy(const QString& sofar, const QStringList& finished);
  void reset();

  // All of what is shown, before it is elided.
  const QString& copy() const { return copy_; }
  bool tentative() const { return tentative_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setCopy(const QString& text, bool tentative);
  void elide();

  QString copy_;
  bool tentative_ = false;
};

}  // namespace ui
