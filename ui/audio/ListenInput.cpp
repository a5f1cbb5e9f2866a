#include "ui/audio/ListenInput.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QMenu>
#include <algorithm>

#include "screenshot/ScreenshotName.h"
#include "ui/audio/SoundSourceList.h"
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
      listener_(new Listener(this)),
      listenAction_(audioMenu.addAction(tr("Listen"))),
      inputDeviceMenu_(audioMenu.addMenu(tr("Input Device"))),
      inputDevices_(new QActionGroup(this)),
      recordAction_(audioMenu.addAction(tr("Record the pass"))),
      sources_(new SoundSourceList(this)),
      session_(ListeningSession::load()) {
  listenAction_->setObjectName("listenAction");
  listenAction_->setShortcut(QKeySequence(tr("Ctrl+R")));
  listenAction_->setCheckable(true);
  inputDeviceMenu_->setObjectName("inputDeviceMenu");
  inputDevices_->setExclusive(true);
  recordAction_->setObjectName("recordAction");
  recordAction_->setCheckable(true);
  recordAction_->setChecked(session_.record);
  if (session_.heldToneHz > 0) listener_->holdTone(session_.heldToneHz);
  listener_->setWaitForLostInput(true);
  listInputDevices();

  connect(listenAction_, &QAction::triggered, this, &ListenInput::onListenTriggered);
  connect(recordAction_, &QAction::triggered, this, &ListenInput::onRecordTriggered);
  connect(inputDeviceMenu_, &QMenu::aboutToShow, this, &ListenInput::listInputDevices);
  connect(inputDevices_, &QActionGroup::triggered, this, [this](QAction* device) {
    session_.sourceName = device->data().toString();
    session_.save();
  });
  connect(sources_, &SoundSourceList::changed, this, [this] {
    if (inputDeviceMenu_->isVisible()) listInputDevices();
    checkChosenSource();
  });
  connect(listener_, &Listener::line, this, [this](const QString& line, const QDateTime& start) {
    live_.setOrigin(tr("sound card"), start);  // history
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
}

void ListenInput::stop() {
  if (isActive()) stop(tr("Stopped listening"));
}

void ListenInput::listInputDevices() {
  for (QAction* action : inputDevices_->actions()) {
    inputDevices_->removeAction(action);
    delete action;
  }
  inputDeviceMenu_->clear();
  const QList<SourceEntry> entries = SoundSourceList::menuEntries(sources_->sources(), session_.sourceName);
  for (const SourceEntry& entry : entries) {
    QAction* action = inputDeviceMenu_->addAction(entry.text);
    action->setCheckable(true);
    action->setData(entry.name);
    action->setChecked(entry.name == session_.sourceName);
    inputDevices_->addAction(action);
    if (action == inputDeviceMenu_->actions().front()) action->setObjectName("defaultInputDevice");
  }
  if (!sources_->isConnected()) inputDeviceMenu_->addAction(tr("No sound server"))->setEnabled(false);
}

void ListenInput::checkChosenSource() {
  if (checkedChosen_ || !sources_->isConnected()) return;
  checkedChosen_ = true;
  if (!session_.sourceName.isEmpty() && !sources_->find(session_.sourceName))
    status_.showMessage(tr("The sound source %1 chosen last time is not connected").arg(session_.sourceName));
}

void ListenInput::onListenTriggered() {
  if (isActive()) {
    stop(tr("Stopped listening to %1").arg(listener_->deviceName()));
    return;
  }
  listenAction_->setChecked(false);
  if (blocked_) return;
  QString error;
  if (!listener_->start(session_.sourceName.toUtf8(), &error)) {
    dialogs_.messageBox(window_, "Error", tr("Cannot listen: %1").arg(error), Dialogs::Icon::Information);
    return;
  }
  listenAction_->setChecked(true);
  counts_.begin(live_);
  cutLines_.clear();
  if (recordAction_->isChecked()) startRecording();
  emit activeChanged(true);
  writeStatus();
}

void ListenInput::onRecordTriggered() {
  recordAction_->setText(tr("Record the pass"));
  session_.record = recordAction_->isChecked();
  session_.save();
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
  const std::string name = screenshot::RecordingFileName(
      state_.imagePath, {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
  listener_->startRecording(QString::fromStdString(name));
}

void ListenInput::stop(const QString& status) {
  listener_->stop();  // the line in progress comes now, cut short
  listenAction_->setChecked(false);
  status_.showMessage(status + CutLinesNote(cutLines_));
  emit activeChanged(false);
}

void ListenInput::writeStatus() {
  if (!isActive()) return;
  status_.showMessage(counts_.status(listener_->statusText(), live_) + CutLinesNote(cutLines_));
}

void ListenInput::onRecordingFailed(const QString& reason) {
  // Said in the menu too, where the next decoded line cannot overwrite it.
  recordAction_->setChecked(false);
  recordAction_->setText(tr("Record the pass (stopped: %1)").arg(reason));
  writeStatus();
}

}  // namespace ui
