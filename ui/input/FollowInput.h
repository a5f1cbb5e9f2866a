#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace ui {

class Dialogs;
class LiveInput;
class LogFollower;
class StatusLine;

// File > Follow Log...: follows a log a Morse decoder appends to, its new
// lines going into the live input, with its status texts.
class FollowInput : public QObject {
  Q_OBJECT
 public:
  FollowInput(QWidget* window, QMenu& fileMenu, LiveInput& live, StatusLine& status, Dialogs& dialogs);

  bool isActive() const;
  // Another live source runs: following cannot start.
  void setBlocked(bool blocked);
  QAction* followAction() const { return followAction_; }

 signals:
  // Following began, began anew from the log's start, or stopped.
  void activeChanged(bool active);

 private:
  void onFollowTriggered();
  void stop(const QString& status);
  void writeStatus();

  QWidget* window_;
  LiveInput& live_;
  StatusLine& status_;
  Dialogs& dialogs_;
  LogFollower* follower_;
  QAction* followAction_;
  bool blocked_ = false;
};

}  // namespace ui
