/*
 * Builds the Input Device submenu from the sound server's sources plus one UDP entry, all in one
 * exclusive action group, and writes the user's choice into the shared session, saving it and
 * emitting chosen(). list() rebuilds every entry each time the menu is about to show, and again
 * when the source list changes while it is open, so the checks always follow the session.
 * checkChosenSource() runs on every change of the source list but speaks only once, the first time
 * the server is connected.
 */
#include "ui/audio/InputDeviceMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "ui/audio/ListeningSession.h"
#include "ui/audio/SoundSourceList.h"
#include "ui/shared/StatusLine.h"

namespace ui {
namespace {

// Object name that tells the UDP action apart from source actions, which carry their source name
// in data() instead.
constexpr char kUdpEntry[] = "udpInputDevice";

}  // namespace

InputDeviceMenu::InputDeviceMenu(QMenu& audioMenu, ListeningSession& session, StatusLine& status, QObject* parent)
    : QObject(parent),
      menu_(audioMenu.addMenu(tr("Input Device"))),
      entries_(new QActionGroup(this)),
      sources_(new SoundSourceList(this)),
      session_(session),
      status_(status) {
  menu_->setObjectName("inputDeviceMenu");
  entries_->setExclusive(true);
  list();
  connect(menu_, &QMenu::aboutToShow, this, &InputDeviceMenu::list);
  // Choosing UDP leaves sourceName as it was, so switching back to the sound server later still
  // finds the last source checked.
  connect(entries_, &QActionGroup::triggered, this, [this](QAction* entry) {
    if (entry->objectName() == kUdpEntry) {
      session_.input = ListeningSession::Input::Udp;
    } else {
      session_.input = ListeningSession::Input::SoundServer;
      session_.sourceName = entry->data().toString();
    }
    session_.save();
    emit chosen();
  });
  connect(sources_, &SoundSourceList::changed, this, [this] {
    // A hidden menu is not rebuilt here, since aboutToShow rebuilds it before it is seen.
    if (menu_->isVisible()) list();
    checkChosenSource();
  });
}

void InputDeviceMenu::list() {
  // Actions leave the group and are deleted first, so the group holds none of the old entries;
  // clear() then drops the separator and the disabled note, which are not in the group.
  for (QAction* action : entries_->actions()) {
    entries_->removeAction(action);
    delete action;
  }
  menu_->clear();
  const bool udp = session_.input == ListeningSession::Input::Udp;
  const QList<SourceEntry> entries = SoundSourceList::menuEntries(sources_->sources(), session_.sourceName);
  for (const SourceEntry& entry : entries) {
    QAction* action = menu_->addAction(entry.text);
    action->setCheckable(true);
    action->setData(entry.name);
    // With UDP as the input no source is checked, even when one matches sourceName.
    action->setChecked(!udp && entry.name == session_.sourceName);
    entries_->addAction(action);
    // Only the first entry listed gets this name.
    if (action == menu_->actions().front()) action->setObjectName("defaultInputDevice");
  }
  if (!sources_->isConnected()) menu_->addAction(tr("No sound server"))->setEnabled(false);
  menu_->addSeparator();
  QAction* action = menu_->addAction(session_.udp.description());
  action->setObjectName(kUdpEntry);
  action->setCheckable(true);
  action->setChecked(udp);
  entries_->addAction(action);
}

void InputDeviceMenu::checkChosenSource() {
  // checkedChosen_ makes this a one-time check, and it waits until the server is connected before
  // looking the source up.
  if (checkedChosen_ || !sources_->isConnected()) return;
  checkedChosen_ = true;
  if (session_.input == ListeningSession::Input::SoundServer && !session_.sourceName.isEmpty() &&
      !sources_->find(session_.sourceName))
    status_.showMessage(tr("The sound source %1 chosen last time is not connected").arg(session_.sourceName));
}

}  // namespace ui
