#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "QtPrinters.h"
#include "ui/shared/Dialogs.h"

// Dialogs that record what would have been shown and return at once; the
// file dialogs answer with the names a test sets, the UDP dialog with the
// settings it sets (none: cancelled).
class RecordingDialogs : public ui::Dialogs {
 public:
  struct Box {
    QString title;
    QString text;
    Icon icon;
  };

  void messageBox(QWidget*, const QString& title, const QString& text, Icon icon) override {
    boxes.push_back({title, text, icon});
    if (onBox) onBox();
  }

  bool askYesNo(QWidget*, const QString& title, const QString& text) override {
    questions.push_back({title, text, Icon::Question});
    return answerYes;
  }

  QString openFileName(QWidget*, const QString&, const QString&, const QString& folder) override {
    openedIn.push_back(folder);
    return fileToOpen;
  }

  QString saveFileName(QWidget*, const QString&, const QString& proposed, const QString&) override {
    proposedNames.push_back(proposed);
    return fileToSave;
  }

  std::optional<ui::UdpSettings> askUdpSettings(QWidget*, const ui::UdpSettings& proposed) override {
    proposedUdp.push_back(proposed);
    return udpSettings;
  }

  std::vector<Box> boxes;
  std::function<void()> onBox;  // runs while the "box" is open
  QString fileToOpen;
  std::vector<QString> openedIn;  // the folder each open dialog started in
  QString fileToSave;
  std::vector<QString> proposedNames;
  std::vector<Box> questions;  // asked through askYesNo
  bool answerYes = false;
  std::optional<ui::UdpSettings> udpSettings;
  std::vector<ui::UdpSettings> proposedUdp;  // what each UDP dialog started from
};
