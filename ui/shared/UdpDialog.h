#pragma once

#include <QDialog>

#include "ui/shared/UdpSettings.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace ui {

// Audio > Listen to UDP Audio...: where the SDR program sends its audio,
// "[ADDRESS:]PORT" (a port alone listens on this machine only), its sample
// rate and its channels. OK keeps the dialog open, the reason shown in it,
// while the text is not a usable address and port.
class UdpDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UdpDialog(const UdpSettings& proposed, QWidget* parent = nullptr);

  // What the user chose; complete once the dialog is accepted.
  const UdpSettings& settings() const { return settings_; }
  // The settings as the dialog's line shows them: "7355", "0.0.0.0:7355",
  // "[::1]:7355".
  static QString endpointText(const UdpSettings& settings);

  void accept() override;

 private:
  QLineEdit* endpoint_;
  QComboBox* rate_;
  QComboBox* channels_;
  QLabel* error_;
  UdpSettings settings_;
};

}  // namespace ui
