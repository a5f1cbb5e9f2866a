#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "ui/Dialogs.h"

// Dialogs that record what would have been shown and return at once.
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

  std::vector<Box> boxes;
  std::function<void()> onBox;  // runs while the "box" is open
};
