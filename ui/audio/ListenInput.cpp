/*
 * Wires the Audio menu's actions to a Listener and saves the session (input, recording, held tone)
 * each time the user changes it. startListening() either builds a UdpInput or names a sound-server
 * source, then resets the live counts and the cut-line list and starts recording if the menu says
 * so. The stops here all end in stop(status): the listener ends, the action is unchecked and the
 * status line says what was cut. Listener signals put decoded lines into the live input and
 * refresh the status line, which writeStatus() writes only while listening.
 */
#include "ui/audio/ListenInput.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <memory>
#include <optional>

#include "screenshot/ScreenshotName.h"
#include "ui/audio/InputDeviceMenu.h"
#include "ui/audio/Listener.h"
#include "ui/input/LiveInput.h"
#include "ui/input/LiveStatus.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/StatusLine.h"

namespace ui {

ListenInput::ListenInput(QWidget* window, QMenu& audioMenu, LiveInput& live, StatusLine& status, Dialogs& dialogs,
                         const ProgramState& state)
    : QObject(window),
      window_(window),
      live_(live),
      status_(status),
      dialogs_(dialogs),
      state_(state),
      session_(ListeningSession::load()),
      listener_(new Listener(this)),
      listenAction_(audioMenu.addAction(tr("Listen"))),
      listenUdpAction_(audioMenu.addAction(tr("Listen to UDP Audio..."))),
      inputDevices_(new InputDeviceMenu(audioMenu, session_, status, this)),
      recordAction_(audioMenu.addAction(tr("Record the pass"))) {
  listenAction_->setObjectName("listenAction");
  listenAction_->setShortcut(QKeySequence(tr("Ctrl+R")));
  listenAction_->setCheckable(true);
  listenUdpAction_->setObjectName("listenUdpAction");
  recordAction_->setObjectName("recordAction");
  recordAction_->setCheckable(true);
  recordAction_->setChecked(session_.record);
  // Given before any start, so Listener::start() hands it to the first decoder.
  if (session_.heldToneHz > 0) listener_->holdTone(session_.heldToneHz);
  // A lost input is waited for rather than ending listening.
  listener_->setWaitForLostInput(true);

  connect(listenAction_, &QAction::triggered, this, &ListenInput::onListenTriggered);
  connect(listenUdpAction_, &QAction::triggered, this, &ListenInput::onListenUdpTriggered);
  connect(inputDevices_, &InputDeviceMenu::chosen, this, &ListenInput::onInputChosen);
  connect(recordAction_, &QAction::triggered, this, &ListenInput::onRecordTriggered);
  connect(listener_, &Listener::line, this, [this](const QString& line, const QDateTime& start) {
    // udp_ is a QPointer, so once the UDP input is gone this falls back to the sound-card name.
    live_.setOrigin(udp_ ? udp_->description() : tr("sound card"), start);  // history
    live_.append(line);
  });
  connect(listener_, &Listener::stopped, this,
          [this](const QString& reason) { stop(tr("Stopped listening: %1").arg(reason)); });
  connect(listener_, &Listener::recordingFailed, this, &ListenInput::onRecordingFailed);
  connect(listener_, &Listener::lineCut, this, [this](const QString& label) {
    cutLines_ << label;
    writeStatus();
  });
  connect(listener_, &Listener::inputLost, this, &ListenInput::writeStatus);
  connect(listener_, &Listener::inputResumed, this, &ListenInput::writeStatus);
  // Every change of the held tone is saved at once, for the next run.
  connect(listener_, &Listener::heldToneChanged, this, [this](double hz) {
    session_.heldToneHz = hz;
    session_.save();
  });
  connect(&live_, &LiveInput::changed, this, [this] {
    if (isActive()) writeStatus();
  });
}

ListenInput::~ListenInput() {
  // Listening ends before the window's controls go: the decoder's last
  // lines have nowhere to go, but the recording is finished and playable.
  listener_->disconnect();
  listener_->stop();
}

bool ListenInput::isActive() const { return listener_->isListening(); }

void ListenInput::setBlocked(bool blocked) {
  blocked_ = blocked;
  listenAction_->setEnabled(!blocked);
  listenUdpAction_->setEnabled(!blocked);
}

void ListenInput::stop() {
  if (isActive()) stop(tr("Stopped listening"));
}

void ListenInput::stopByUser() { stop(tr("Stopped listening to %1").arg(listener_->deviceName())); }

// The checkable action toggles itself on trigger; it is unchecked here and checked again only by a
// successful startListening(), so a blocked or failed start leaves it off.
void ListenInput::onListenTriggered() {
  if (isActive()) {
    stopByUser();
    return;
  }
  listenAction_->setChecked(false);
  if (!blocked_) startListening();
}

void ListenInput::onListenUdpTriggered() {
  if (blocked_) return;
  const std::optional<UdpSettings> chosen = dialogs_.askUdpSettings(window_, session_.udp);
  if (!chosen) return;
  session_.input = ListeningSession::Input::Udp;
  session_.udp = *chosen;
  session_.save();
  // Relisted so the UDP entry shows the new settings and is the checked one.
  inputDevices_->list();
  // Restarts even when already on UDP, so the new settings take effect.
  if (isActive()) stopByUser();
  startListening();
}

void ListenInput::onInputChosen() {
  if (!isActive()) return;
  stopByUser();
  startListening();
}

void ListenInput::startListening() {
  QString error;
  bool started = false;
  if (session_.input == ListeningSession::Input::Udp) {
    auto input = std::make_unique<UdpInput>(session_.udp);
    // Kept before the input moves into the listener, so its note can be connected and shown;
    // cleared again if the start fails.
    udp_ = input.get();
    connect(udp_, &UdpInput::noteChanged, this, &ListenInput::writeStatus);
    started = listener_->start(std::move(input), &error);
  } else {
    udp_ = nullptr;
    started = listener_->start(session_.sourceName.toUtf8(), &error);
  }
  if (!started) {
    udp_ = nullptr;
    dialogs_.messageBox(window_, "Error", tr("Cannot listen: %1").arg(error), Dialogs::Icon::Information);
    return;
  }
  listenAction_->setChecked(true);
  counts_.begin(live_);
  cutLines_.clear();
  // Record the pass being checked means each listening run records from its first block.
  if (recordAction_->isChecked()) startRecording();
  emit activeChanged(true);
  writeStatus();
}

void ListenInput::onRecordTriggered() {
  // Puts back the plain text after a failure wrote its reason into it.
  recordAction_->setText(tr("Record the pass"));
  session_.record = recordAction_->isChecked();
  session_.save();
  // Not listening: the choice is only saved, and startListening() applies it.
  if (!isActive()) return;  // recorded from the start of listening
  if (recordAction_->isChecked())
    startRecording();
  else
    listener_->stopRecording();
  writeStatus();
}

void ListenInput::startRecording() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDate d = now.date();
  const QTime t = now.time();
  // The name comes from the current UTC time to the second and the image path.
  const std::string name = screenshot::RecordingFileName(
      state_.imagePath, {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
  listener_->startRecording(QString::fromStdString(name));
}

void ListenInput::stop(const QString& status) {
  listener_->stop();  // the line in progress comes now, cut short
  listenAction_->setChecked(false);
  // CutLinesNote adds the labels of lines cut since listening began.
  status_.showMessage(status + CutLinesNote(cutLines_));
  emit activeChanged(false);
}

void ListenInput::writeStatus() {
  if (!isActive()) return;
  QString text = counts_.status(listener_->statusText(), live_) + CutLinesNote(cutLines_);
  // The UDP input's own note, when it has one, follows after "; ".
  if (udp_ && !udp_->note().isEmpty()) text += "; " + udp_->note();
  status_.showMessage(text);
}

void ListenInput::onRecordingFailed(const QString& reason) {
  // Said in the menu too, where the next decoded line cannot overwrite it.
  recordAction_->setChecked(false);
  recordAction_->setText(tr("Record the pass (stopped: %1)").arg(reason));
  writeStatus();
}

}  // namespace ui
