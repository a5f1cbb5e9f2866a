#pragma once

#include <QWidget>

namespace ui {

// The about window: what the program is, its version and its maker.
class Info : public QWidget {
  Q_OBJECT
 public:
  explicit Info(QWidget* parent = nullptr);
};

}  // namespace ui
