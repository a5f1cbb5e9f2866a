/*
 * Connects File > Follow Log to a LogFollower and the live input: a read from the log's start
 * restarts the live input, later lines are appended, and a path that vanishes or stops being a
 * file ends following with a status text. The checkable action mirrors whether following runs, and
 * activeChanged reports each start, restart and stop. While following, every change of the live
 * input rewrites the status line with its counts.
 */
#include "ui/input/FollowInput.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "ui/input/LiveInput.h"
#include "ui/input/LiveStatus.h"
#include "ui/input/LogFollower.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/StatusLine.h"

namespace ui {

FollowInput::FollowInput(QWidget* window, QMenu& fileMenu, LiveInput& live, StatusLine& status, Dialogs& dialogs)
    : QObject(window),
      window_(window),
      live_(live),
      status_(status),
      dialogs_(dialogs),
      follower_(new LogFollower(this)),
      followAction_(fileMenu.addAction(tr("Follow Log..."))) {
  followAction_->setObjectName("followAction");
  followAction_->setShortcut(QKeySequence(tr("Ctrl+L")));
  followAction_->setCheckable(true);
  connect(followAction_, &QAction::triggered, this, &FollowInput::onFollowTriggered);
  connect(follower_, &LogFollower::restarted, this, [this](const QString& lines) {
    emit activeChanged(true);  // the selector follows the newest frame again
    live_.restart(lines);
  });
  connect(follower_, &LogFollower::appended, &live_, &LiveInput::append);
  connect(follower_, &LogFollower::vanished, this, [this](const QString& path) {
    stop(tr("Stopped following %1: the file is no longer there").arg(path));
  });
  connect(follower_, &LogFollower::notAFile, this,
          [this](const QString& path) { stop(tr("Stopped following %1: it is no longer a file").arg(path)); });
  connect(&live_, &LiveInput::changed, this, [this] {
    if (isActive()) writeStatus();
  });
}

bool FollowInput::isActive() const { return follower_->isFollowing(); }

// Blocking only disables the action; a following already running goes on.
void FollowInput::setBlocked(bool blocked) {
  blocked_ = blocked;
  followAction_->setEnabled(!blocked);
}

void FollowInput::onFollowTriggered() {
  if (isActive()) {
    stop(tr("Stopped following %1").arg(follower_->path()));
    return;
  }
  // Triggering has already toggled the check, so it is cleared until the start succeeds; a
  // cancelled or failed start leaves it off.
  followAction_->setChecked(false);
  if (blocked_) return;
  const QString path =
      dialogs_.openFileName(window_, tr("Follow Log"), tr("Beacon logs (*.txt *.log);;All files (*)"));
  if (path.isEmpty()) return;
  QString error;
  // The origin is set before start(), which emits restarted() with the file's lines at once, so
  // those lines reach the history under this name.
  live_.setOrigin(tr("followed %1").arg(QFileInfo(path).fileName()));  // history
  if (!follower_->start(path, &error)) {
    dialogs_.messageBox(window_, "Error", tr("Cannot follow %1: %2").arg(path, error), Dialogs::Icon::Information);
    return;
  }
  followAction_->setChecked(true);
  emit activeChanged(true);
}

void FollowInput::stop(const QString& status) {
  follower_->stop();
  followAction_->setChecked(false);
  // Lines still waiting in the live input are dropped, so none appear after the stop message.
  live_.discardWaiting();
  status_.showMessage(status);
  emit activeChanged(false);
}

void FollowInput::writeStatus() {
  status_.showMessage(LiveStatus(tr("Following %1").arg(follower_->path()), live_.scrolledOut(),
                                 live_.linesWithoutBeacon()));
}

}  // namespace ui
