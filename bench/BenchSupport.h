#pragma once

#include <QString>

#include "Figures.h"
#include "ui/shared/Dialogs.h"

// What the window benchmarks share: dialogs that never wait, and the
// figures they report.
namespace bench {

// Answers every box at once; the file to open is set by the benchmark.
class SilentDialogs : public ui::Dialogs {
 public:
  void messageBox(QWidget*, const QString&, const QString&, Icon) override {}
  bool askYesNo(QWidget*, const QString&, const QString&) override { return false; }
  QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return fileToOpen; }
  QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  std::optional<ui::UdpSettings> askUdpSettings(QWidget*, const ui::UdpSettings&) override { return std::nullopt; }
  QString fileToOpen;
};

}  // namespace bench
