#include "ui/audio/ListenInput.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QMenu>
#include <algorithm>

#include "screenshot/ScreenshotName.h"
#include "ui/audio/AudioCapture.h"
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
      recordAction_(audioMenu.addAction(tr("Record the pass"))) {
  listenAction_->setObjectName("listenAction");
  listenAction_->setShortcut(QKeySequence(tr("Ctrl+R")));
  listenAction_->setCheckable(true);
  inputDeviceMenu_->setObjectName("inputDeviceMenu");
  inputDevices_->setExclusive(true);
  recordAction_->setObjectName("recordAction");
  recordAction_->setCheckable(true);
  // The inputs are listed when the submenu opens: asking the sound server
  // at start would slow the window's first showing.
  QAction* standard = inputDeviceMenu_->addAction(tr("System Default"));
  standard->setObjectName("defaultInputDevice");
  standard->setCheckable(true);
  standard->setChecked(true);
  inputDevices_->addAction(standard);

  connect(listenAction_, &QAction::triggered, this, &ListenInput::onListenTriggered);
  connect(recordAction_, &QAction::triggered, this, &ListenInput::onRecordTriggered);
  connect(inputDeviceMenu_, &QMenu::aboutToShow, this, &ListenInput::listInputDevices);
  connect(inputDevices_, &QActionGroup::triggered, this,
          [this](QAction* device) { deviceId_ = device->data().toByteArray(); });
  connect(listener_, &Listener::line, this, [this](const QString& line, const QDateTime& start) {
    live_.setOrigin(tr("sound card"), start);  // history
    live_.append(line);
  });
  connect(listener_, &Listener::stopped, this,
          [this](const QString& reason) { stop(tr("Stopped listening: %1").arg(reason)); });
  connect(listener_, &Listener::recordingFailed, this, [this](const QString& reason) {
    recordAction_->setChecked(false);
    status_.showMessage(tr("Recording stopped: %1").arg(reason));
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
  const auto add = [this](const QString& text, const QByteArray& id) {
    QAction* action = inputDeviceMenu_->addAction(text);
    action->setCheckable(true);
    action->setData(id);
    action->setChecked(id == deviceId_);
    inputDevices_->addAction(action);
    return action;
  };
  const QList<QAudioDevice> inputs = AudioCapture::inputs();
  const QString standard = inputs.isEmpty() || !inputs.front().isDefault()
                               ? tr("System Default")
                               : tr("System Default (%1)").arg(inputs.front().description());
  add(standard, QByteArray())->setObjectName("defaultInputDevice");
  bool chosenIsThere = deviceId_.isEmpty();
  for (const QAudioDevice& input : inputs) {
    add(input.description(), input.id());
    chosenIsThere = chosenIsThere || input.id() == deviceId_;
  }
  // A chosen input that went away is still offered, so the choice stays
  // visible; listening on it says that it is not there.
  if (!chosenIsThere) add(tr("%1 (not connected)").arg(QString::fromUtf8(deviceId_)), deviceId_);
}

void ListenInput::onListenTriggered() {
  if (isActive()) {
    stop(tr("Stopped listening to %1").arg(listener_->deviceName()));
    return;
  }
  listenAction_->setChecked(false);
  if (blocked_) return;
  QString error;
  if (!listener_->start(deviceId_, &error)) {
    dialogs_.messageBox(window_, "Error", tr("Cannot listen: %1").arg(error), Dialogs::Icon::Information);
    return;
  }
  listenAction_->setChecked(true);
  counts_.begin(live_);
  if (recordAction_->isChecked()) startRecording();
  emit activeChanged(true);
  writeStatus();
}

void ListenInput::onRecordTriggered() {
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
  listener_->stop();
  listenAction_->setChecked(false);
  status_.showMessage(status);
  emit activeChanged(false);
}

void ListenInput::writeStatus() {
  QString listening = tr("Listening to %1").arg(listener_->deviceName());
  if (listener_->isRecording()) listening += tr(", recording to %1").arg(listener_->recordingPath());
  status_.showMessage(counts_.status(listening, live_));
}

}  // namespace ui
