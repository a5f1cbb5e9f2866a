#pragma once

#include <QObject>

class QMenu;
class QWidget;

namespace ui {

class Dialogs;
class HistoryRecorder;
class InputArea;
class LogReader;

// File > Open, a file dropped on the window or named on the command line:
// a recording is decoded, anything else is read as a beacon log into the
// input, as if its text had been pasted, once it has been read.
class FileOpener : public QObject {
  Q_OBJECT
 public:
  FileOpener(QWidget* window, QMenu& fileMenu, InputArea& input, HistoryRecorder& history, Dialogs& dialogs);

  void openFile(const QString& path);

 signals:
  // The file is a recording, to be decoded.
  void recordingOpened(const QString& path);

 private:
  void onOpenTriggered();

  QWidget* window_;
  InputArea& input_;
  HistoryRecorder& history_;
  Dialogs& dialogs_;
  // Reads a log off the window's thread: a pipe or a device must not hold it.
  LogReader* reader_;
};

}  // namespace ui
