#pragma once

#include <QObject>
#include <QStringList>

#include "ui/audio/ListeningSession.h"

#include "ui/input/LiveStatus.h"

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace ui {

class Dialogs;
class Listener;
class LiveInput;
class SoundSourceList;
class StatusLine;
struct ProgramState;

// The Audio menu: Listen decodes the receiver's audio from the chosen
// source, each heard transmission going into the live input as a line;
// Input Device lists every source of the sound server (monitors included);
// Record the pass also writes the audio as FLAC in the screenshot folder.
// A source that goes away is waited for and taken up again. The source,
// Record the pass and a held tone are kept for the next start.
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
  void onRecordingFailed(const QString& reason);
  // Once the sound server has answered: a source chosen last time that is
  // not there is said so.
  void checkChosenSource();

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
  SoundSourceList* sources_;
  ListeningSession session_;  // the source chosen (empty: the default), recording, tone
  bool checkedChosen_ = false;
  bool blocked_ = false;
  QStringList cutLines_;  // lines the input's end cut off, since listening began
  LiveCounts counts_;  // since listening or decoding began
};

}  // namespace ui
