#pragma once

#include <QMainWindow>
#include <QPointer>

class QDockWidget;

namespace ui {

class AudioPanel;
class BottomRow;
class ChartPanel;
class Dialogs;
class Exports;
class FileOpener;
class FollowInput;
class ForwardingControl;
class FrameDisplay;
class HistoryRecorder;
class HistoryWindow;
class InfoWindow;
class InputArea;
class ListenInput;
class ParameterGrid;
class RecordingInput;
class ScreenshotTaker;
struct ProgramState;

// The main window: lays out its sections (the input box with its clear button,
// the grid of the 14 parameters, the chart, the bottom row) and owns the
// menu bar, whose entries belong to the sections and the ways lines come in.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(ProgramState& state, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Opens a file the user named (a drop, or the command line): a recording
  // is decoded, anything else is read as a beacon log.
  void openFile(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  void loadSettings();
  void applyColours();
  // Live sources exclude each other; the chart says what it waits for.
  void onSourcesChanged();
  void showAudioPanel(bool show, bool file);
  void fitToContents();
  void onHistoryTriggered();
  void onInfoTriggered();

  ProgramState& state_;
  Dialogs& dialogs_;
  InputArea* inputArea_;
  ParameterGrid* parameterGrid_;
  ChartPanel* chartPanel_;
  BottomRow* bottomRow_;
  ScreenshotTaker* screenshots_;
  FrameDisplay* display_;
  HistoryRecorder* history_;
  AudioPanel* audioPanel_;
  QDockWidget* audioDock_;
  Exports* exports_ = nullptr;
  FileOpener* opener_ = nullptr;
  FollowInput* follow_ = nullptr;
  ListenInput* listen_ = nullptr;
  RecordingInput* recordings_ = nullptr;
  ForwardingControl* forwarding_ = nullptr;
  QPointer<HistoryWindow> historyWindow_;
  QPointer<InfoWindow> info_;
  bool coloured_ = false;  // the sections have their colours
};

}  // namespace ui
