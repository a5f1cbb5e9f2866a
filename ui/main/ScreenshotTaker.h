#pragma once

#include <QObject>

class QPushButton;
class QWidget;

#include "screenshot/ScreenshotName.h"

namespace screenshot {
class Converter;
class PictureBox;
}  // namespace screenshot

namespace ui {

class Dialogs;
class StatusLine;
struct ProgramState;

// Today, as the dated file names take it.
screenshot::Date Today();

// What the "S" button does: copies the window's client area into the
// hidden capture buffer, saves it as a dated bitmap in the screenshot
// folder and has the converter turn it into a PNG.
class ScreenshotTaker : public QObject {
  Q_OBJECT
 public:
  ScreenshotTaker(QWidget* client, QPushButton& button, StatusLine& status, const ProgramState& state,
                  Dialogs& dialogs);

  // The capture buffer keeps the client area's size.
  void sizeCaptureBuffer();
  // The button's tip names the folder (after the settings are read).
  void describeFolder();

 private:
  void onScreenshotClicked();
  void showError(const QString& text);

  QWidget* client_;
  QPushButton& button_;
  StatusLine& status_;
  const ProgramState& state_;
  Dialogs& dialogs_;
  screenshot::PictureBox* captureBuffer_;
  screenshot::Converter* converter_;
};

}  // namespace ui
