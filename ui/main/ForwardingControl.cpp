/*
 * Ties a forwarder to a checkable File menu action. Toggling the action switches the forwarder on
 * or off, and frames stored by the history recorder are passed on to it. The forwarder's status
 * and its counts go to the status line. The action stays disabled until configure has read the
 * station settings and opened the history.
 */
#include "ui/main/ForwardingControl.h"

#include <QAction>
#include <QMenu>

#include "forward/Forwarder.h"
#include "forward/Station.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/shared/StatusLine.h"

namespace ui {

ForwardingControl::ForwardingControl(QWidget* window, QMenu& fileMenu, HistoryRecorder& history, StatusLine& status)
    : QObject(window),
      forwarder_(new forward::Forwarder(this)),
      forwardAction_(fileMenu.addAction(tr("Forward to SatNOGS DB"))) {
  forwardAction_->setObjectName("forwardAction");
  forwardAction_->setCheckable(true);
  // Disabled until configure finds the forwarder available.
  forwardAction_->setEnabled(false);
  connect(forwardAction_, &QAction::toggled, forwarder_, &forward::Forwarder::setEnabled);
  connect(&history, &HistoryRecorder::stored, forwarder_, &forward::Forwarder::framesStored);
  connect(forwarder_, &forward::Forwarder::status, &status, &StatusLine::showMessage);
  connect(forwarder_, &forward::Forwarder::countsChanged, &status,
          [this, &status] { status.showNotice(forward::Forwarder::countsText(forwarder_->counts())); });
}

void ForwardingControl::configure(const settings::Loaded& loaded, const QString& settingsFolder) {
  forwarder_->setStation(forward::ReadStation(loaded.file));
  // Opened when the file is there: the history may not have been made yet.
  forwarder_->openHistory(settings::HistoryPath(loaded.history, settingsFolder).value_or(QString()));
  const bool available = forwarder_->available();
  forwardAction_->setEnabled(available);
  forwardAction_->setToolTip(
      available ? tr("Send each frame received to %1").arg(QString::fromStdString(forwarder_->station().url))
                : tr("Needs: %1").arg(forwarder_->missingText()));
  forwardAction_->setChecked(available && forwarder_->station().forward);
  // setChecked emits toggled only when the checked state changes, so the forwarder is set directly
  // here to match the action even when the state stayed the same.
  forwarder_->setEnabled(forwardAction_->isChecked());
}

std::function<QString(history::Millis)> ForwardingControl::frameNote() const {
  // The closure captures the raw pointer, so it must only be called while this control, the
  // forwarder's parent, still exists.
  return [f = forwarder_](history::Millis t) { return f->stateTextAt(t); };
}

}  // namespace ui
