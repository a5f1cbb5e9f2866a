#pragma once

#include <QObject>

class QActionGroup;
class QMenu;

namespace ui {

class ListeningSession;
class SoundSourceList;
class StatusLine;

// Audio > Input Device: every source of the sound server (monitors
// included, the default first), then the UDP input with its settings; the
// input the session names is checked. Choosing one keeps it in the session.
class InputDeviceMenu : public QObject {
  Q_OBJECT
 public:
  InputDeviceMenu(QMenu& audioMenu, ListeningSession& session, StatusLine& status, QObject* parent);

  // Lists the entries anew, after the session changed.
  void list();

 signals:
  // The user chose an input; the session (saved) names it.
  void chosen();

 private:
  // Once the sound server has answered: a source chosen last time that is
  // not there is said so.
  void checkChosenSource();

  QMenu* menu_;
  QActionGroup* entries_;
  SoundSourceList* sources_;
  ListeningSession& session_;
  StatusLine& status_;
  bool checkedChosen_ = false;
};

}  // namespace ui
