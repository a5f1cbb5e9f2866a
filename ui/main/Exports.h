#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace ui {

class ChartControl;
class Dialogs;
class StatusLine;
struct ProgramState;

// What the window writes out of what it shows: File > Export CSV... (the
// current frames, in the CSV of kvlorb4-decode) and the chart as PNG.
class Exports : public QObject {
  Q_OBJECT
 public:
  Exports(QWidget* window, QMenu& fileMenu, const ProgramState& state, StatusLine& status, Dialogs& dialogs);

  // There are `frames` frames to export.
  void setFrameCount(int frames);
  void saveChart(ChartControl& chart);

 private:
  void onExportTriggered();
  void showError(const QString& text);

  QWidget* window_;
  const ProgramState& state_;
  StatusLine& status_;
  Dialogs& dialogs_;
  QAction* exportAction_;
};

}  // namespace ui
