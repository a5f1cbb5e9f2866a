#pragma once

#include <QString>
#include <optional>

#include "ui/shared/UdpSettings.h"

class QWidget;

namespace ui {

// Modal interactions with the user: message boxes, the file dialogs and the
// settings of listening to UDP audio. The
// windows talk to this interface only, so tests can record what would have
// been shown and never wait on a dialog.
class Dialogs {
 public:
  enum class Icon { Question, Information };

  virtual ~Dialogs() = default;

  // A modal box with an OK button; returns when the user has closed it.
  // `text` may break lines with CR LF.
  virtual void messageBox(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;

  // A modal question with Yes and No; true when the user answers Yes.
  virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text) = 0;

  // The file the user picks to open, or an empty text when they cancel. The
  // dialog starts in `folder`, or where the last one ended when it is empty.
  virtual QString openFileName(QWidget* parent, const QString& title, const QString& filter,
                               const QString& folder = QString()) = 0;
  // Where the user chooses to save, starting from `proposed`; empty when
  // they cancel.
  virtual QString saveFileName(QWidget* parent, const QString& title, const QString& proposed,
                               const QString& filter) = 0;

  // Where and how to listen to audio over UDP, starting from `proposed`;
  // nothing when the user cancels.
  virtual std::optional<UdpSettings> askUdpSettings(QWidget* parent, const UdpSettings& proposed) = 0;
};

// The real boxes.
class QtDialogs : public Dialogs {
 public:
  void messageBox(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
  bool askYesNo(QWidget* parent, const QString& title, const QString& text) override;
  QString openFileName(QWidget* parent, const QString& title, const QString& filter,
                       const QString& folder = QString()) override;
  QString saveFileName(QWidget* parent, const QString& title, const QString& proposed, const QString& filter) override;
  std::optional<UdpSettings> askUdpSettings(QWidget* parent, const UdpSettings& proposed) override;

 private:
  QString lastFolder_;  // where the last file dialog ended, for the next one
};

}  // namespace ui
