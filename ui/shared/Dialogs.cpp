/*
 * Shows the modal dialogs through Qt's QMessageBox and QFileDialog. The open and save dialogs
 * share lastFolder_, so a save also sets where the next open dialog starts.
 */
#include "ui/shared/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "ui/shared/UdpDialog.h"

namespace ui {

void QtDialogs::messageBox(QWidget* parent, const QString& title, const QString& text, Icon icon) {
  QString shown = text;
  // CR LF becomes LF.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // Any icon other than Question shows as Information.
  QMessageBox box(icon == Icon::Question ? QMessageBox::Question : QMessageBox::Information, title, shown,
                  QMessageBox::Ok, parent);
  // Plain text, so markup characters in the message appear as written.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtDialogs::askYesNo(QWidget* parent, const QString& title, const QString& text) {
  // No is the default button.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder) {
  const QString file = QFileDialog::getOpenFileName(parent, title, folder.isEmpty() ? lastFolder_ : folder, filter);
  // A cancelled dialog leaves lastFolder_ as it was.
  if (!file.isEmpty()) lastFolder_ = QFileInfo(file).absolutePath();
  return file;
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& proposed, const QString& filter) {
  // Saving starts from `proposed`, not from lastFolder_.
  const QString file = QFileDialog::getSaveFileName(parent, title, proposed, filter);
  if (!file.isEmpty()) lastFolder_ = QFileInfo(file).absolutePath();
  return file;
}

std::optional<UdpSettings> QtDialogs::askUdpSettings(QWidget* parent, const UdpSettings& proposed) {
  UdpDialog dialog(proposed, parent);
  // A rejected or closed dialog gives nullopt.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.settings();
}

}  // namespace ui
