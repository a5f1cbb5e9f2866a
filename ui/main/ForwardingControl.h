#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "history/UtcTime.h"
#include "settings/SettingsLoader.h"

class QAction;
class QMenu;
class QWidget;

namespace forward {
class Forwarder;
}  // namespace forward

namespace ui {

class HistoryRecorder;
class StatusLine;

// File > Forward to SatNOGS DB: sends each frame the history keeps to the
// station's SiDS server. Greyed, with a tooltip naming what is missing,
// until the station settings are complete; the status line counts frames
// forwarded, waiting and refused.
class ForwardingControl : public QObject {
  Q_OBJECT
 public:
  ForwardingControl(QWidget* window, QMenu& fileMenu, HistoryRecorder& history, StatusLine& status);

  // The station and the history's file, once the settings are read.
  void configure(const settings::Loaded& loaded, const QString& settingsFolder);
  // What the History window says of a frame received at a time.
  std::function<QString(history::Millis)> frameNote() const;
  forward::Forwarder& forwarder() const { return *forwarder_; }

 private:
  forward::Forwarder* forwarder_;
  QAction* forwardAction_;
};

}  // namespace ui
