#pragma once

#include <QLineEdit>
#include <QString>

namespace ui {

// The main window's status line: the one place every section reports to. A
// message too long for the line shows its start and ends in an ellipsis; the
// whole text is its tooltip (and shows as usual while the line has focus,
// so it can still be selected and copied).
class StatusLine : public QLineEdit {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* parent = nullptr);

  void showMessage(const QString& text);

  // A notice that holds only while nothing else has been said since: an
  // empty `text` clears the line only when it still shows the last notice.
  void showNotice(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateToolTip();

  QString notice_;  // the notice last shown through showNotice()
};

}  // namespace ui
