#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "ui/audio/ListeningSession.h"
#include "ui/audio/UdpInput.h"

#include "ui/input/LiveStatus.h"

class QAction;
class QMenu;
class QWidget;

namespace ui {

class Dialogs;
class InputDeviceMenu;
class Listener;
class LiveInput;
class StatusLine;
struct ProgramState;

// The Audio menu: Listen decodes the receiver's audio from the chosen
// input, each heard transmission going into the live input as a line;
// Listen to UDP Audio... asks for a UDP port and listens there; Input Device
// lists every source of the sound server (monitors included) and the UDP
// input; Record the pass also writes the audio as FLAC in the screenshot
// folder. An input that goes away is waited for and taken up again. The
// input, Record the pass and a held tone are kept for the next start.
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
  void onListenUdpTriggered();
  // Another input was chosen: listening, if it is on, moves to it.
  void onInputChosen();
  // Starts on the session's input; a box says why not.
  void startListening();
  void onRecordTriggered();
  void startRecording();
  void stop(const QString& status);
  // Stopped on the user's word: "Stopped listening to INPUT".
  void stopByUser();
  void writeStatus();
  void onRecordingFailed(const QString& reason);

  QWidget* window_;
  LiveInput& live_;
  StatusLine& status_;
  Dialogs& dialogs_;
  const ProgramState& state_;
  ListeningSession session_;  // the input chosen, recording, tone
  Listener* listener_;
  QAction* listenAction_;
  QAction* listenUdpAction_;
  InputDeviceMenu* inputDevices_;
  QAction* recordAction_;
  QPointer<UdpInput> udp_;  // the input listened to, when it is UDP
  bool blocked_ = false;
  QStringList cutLines_;  // lines the input's end cut off, since listening began
  LiveCounts counts_;  // since listening or decoding began
};

}  // namespace ui
