#pragma once

#include <QString>

class QWidget;

namespace ui {

// Modal interactions with the user. The window talks to this interface only,
// so tests can record what would have been shown and never wait on a box.
class Dialogs {
 public:
  enum class Icon { Question, Information };

  virtual ~Dialogs() = default;

  // A modal box with an OK button; returns when the user has closed it.
  // `text` may break lines with CR LF.
  virtual void messageBox(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
};

// The real boxes.
class QtDialogs : public Dialogs {
 public:
  void messageBox(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
};

}  // namespace ui
