/*
 * Shows a modal plain-text box with an OK button, after turning CR LF breaks into line feeds.
 */
#include "ui/Dialogs.h"

#include <QMessageBox>

namespace ui {

void QtDialogs::messageBox(QWidget* parent, const QString& title, const QString& text, Icon icon) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QMessageBox box(icon == Icon::Question ? QMessageBox::Question : QMessageBox::Information, title, shown,
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace ui
