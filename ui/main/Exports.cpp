/*
 * Adds File > Export CSV... to the given menu and writes out either the frames of the shared
 * program state as CSV or a chart's image as PNG. Each goes to a path the user picks in a save
 * dialog, with a name proposed from the image folder and today's date. Failures go to a message
 * box, and a successful CSV export reports its frame count on the status line. The action stays
 * disabled until setFrameCount reports at least one frame.
 */
#include "ui/main/Exports.h"

#include <QAction>
#include <QDate>
#include <QMenu>
#include <sstream>

#include "screenshot/PictureBox.h"
#include "screenshot/ScreenshotName.h"
#include "telemetry/Csv.h"
#include "ui/chart/ChartControl.h"
#include "ui/main/ScreenshotTaker.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/StatusLine.h"
#include "ui/shared/TextFiles.h"

namespace ui {

Exports::Exports(QWidget* window, QMenu& fileMenu, const ProgramState& state, StatusLine& status, Dialogs& dialogs)
    : QObject(window),
      window_(window),
      state_(state),
      status_(status),
      dialogs_(dialogs),
      exportAction_(fileMenu.addAction(tr("Export CSV..."))) {
  exportAction_->setObjectName("exportAction");
  exportAction_->setShortcut(QKeySequence(tr("Ctrl+E")));
  exportAction_->setEnabled(false);
  connect(exportAction_, &QAction::triggered, this, &Exports::onExportTriggered);
}

// A count of zero or less disables the action, so an empty table cannot be exported from the menu
// or its shortcut.
void Exports::setFrameCount(int frames) { exportAction_->setEnabled(frames > 0); }

void Exports::onExportTriggered() {
  const QString proposed = QString::fromStdString(screenshot::DatedFileName(state_.imagePath, Today(), ".csv"));
  const QString path =
      dialogs_.saveFileName(window_, tr("Export CSV"), proposed, tr("CSV files (*.csv);;All files (*)"));
  // An empty path from the dialog ends the export with nothing written.
  if (path.isEmpty()) return;
  // The whole table is built in memory first and then handed to WriteWholeFile in one piece.
  std::ostringstream csv;
  telemetry::csv::WriteTable(csv, state_.frames);
  QString error;
  if (!WriteWholeFile(path, QByteArray::fromStdString(csv.str()), &error)) {
    showError(tr("Cannot export the frames to %1: %2").arg(path, error));
    return;
  }
  const int frames = state_.frames.FrameCount();
  // The singular and plural texts are kept separate so each can be translated whole. One frame
  // gives "1 frame exported to …", and 12 give "12 frames exported to …".
  status_.showMessage(frames == 1 ? tr("1 frame exported to %1").arg(path)
                                  : tr("%1 frames exported to %2").arg(frames).arg(path));
}

void Exports::saveChart(ChartControl& chart) {
  const QString proposed = QString::fromStdString(screenshot::DatedFileName(state_.imagePath, Today(), "_chart.png"));
  const QString path = dialogs_.saveFileName(window_, tr("Save Chart as PNG"), proposed, tr("PNG images (*.png)"));
  if (path.isEmpty()) return;
  QString error;
  if (!screenshot::SaveImage(chart.image(), path, "png", &error))
    showError(tr("Cannot save the chart to %1: %2").arg(path, error));
}

void Exports::showError(const QString& text) {
  // Errors use a fixed, untranslated "Error" title and the Information icon.
  dialogs_.messageBox(window_, "Error", text, Dialogs::Icon::Information);
}

}  // namespace ui
