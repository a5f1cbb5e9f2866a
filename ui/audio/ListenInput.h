#pragma once

#include <QByteArray>
#include <QObject>

#include "ui/input/LiveStatus.h"

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace ui {

class Dialogs;
class Listener;
class LiveInput;
class StatusLine;
struct ProgramState;

// The Audio menu: Listen decodes the receiver's audio from the chosen
// input, each heard transmission going into the live input as a line;
// Input Device chooses the input; Record the pass also writes the audio as
// FLAC in the screenshot folder.
class ListenInput : public QObject {
  Q_OBJECT
 public:
  ListenInput(QWidget* window, QMenu& audioMenu, LiveInput& live, StatusLine& status, Dialogs& dialogs,
              const ProgramState& state);
  ~ListenInput() override;

  bool isActive() const;
  // Another live source runs: listening cannot start.
  void setBlocked(bool blocked);
  // Stops listening (the window closes); the recording is finished.
  void stop();
  Listener& listener() const { return *listener_; }

 signals:
  void activeChanged(bool active);

 private:
  void onListenTriggered();
  void onRecordTriggered();
  void listInputDevices();
  void startRecording();
  void stop(const QString& status);
  void writeStatus();

  QWidget* window_;
  LiveInput& live_;
  StatusLine& status_;
  Dialogs& dialogs_;
  const ProgramState& state_;
  Listener* listener_;
  QAction* listenAction_;
  QMenu* inputDeviceMenu_;
  QActionGroup* inputDevices_;
  QAction* recordAction_;
  QByteArray deviceId_;  // the chosen input; empty for the system's default
  bool blocked_ = false;
  LiveCounts counts_;  // since listening or decoding began
};

}  // namespace ui
