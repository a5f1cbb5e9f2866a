/*
 * Takes screenshots of a window's client area. A click on the button copies the area into a hidden
 * picture box, saves it as a dated BMP in the image folder and starts an asynchronous conversion
 * to PNG. The converter's signals report the outcome on the status line, or in an error box when
 * conversion cannot start. Settings are read from ProgramState at click time, so the folder in use
 * is always the current one.
 */
#include "ui/main/ScreenshotTaker.h"

#include <QDate>
#include <QDir>
#include <QPushButton>

#include "screenshot/Converter.h"
#include "screenshot/PictureBox.h"
#include "screenshot/ScreenshotName.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/StatusLine.h"
#include "ui/shared/Twips.h"

namespace ui {

screenshot::Date Today() {
  const QDate today = QDate::currentDate();
  // The fields go in day, month, year order.
  return {today.day(), today.month(), today.year()};
}

// Parented to the client widget, so the taker goes away with the window. The capture buffer is
// also a child of the client, and the converter is a child of the taker.
ScreenshotTaker::ScreenshotTaker(QWidget* client, QPushButton& button, StatusLine& status, const ProgramState& state,
                                 Dialogs& dialogs)
    : QObject(client),
      client_(client),
      button_(button),
      status_(status),
      state_(state),
      dialogs_(dialogs),
      captureBuffer_(new screenshot::PictureBox(client)),
      converter_(new screenshot::Converter(this)) {
  captureBuffer_->setObjectName("captureBuffer");
  // This is only the starting place; sizeCaptureBuffer later stretches the buffer over the whole
  // client area.
  captureBuffer_->setGeometry(twips::rect(10680, 360, 855, 495));
  captureBuffer_->hide();

  connect(&button_, &QPushButton::clicked, this, &ScreenshotTaker::onScreenshotClicked);
  connect(converter_, &screenshot::Converter::converted, this, [this](const QString& bmpFile) {
    // The status line names the PNG that was derived from the BMP name.
    const std::string png = screenshot::PngName(bmpFile.toStdString());
    status_.showMessage(QString::fromStdString(png) + " converted and saved");
  });
  connect(converter_, &screenshot::Converter::failed, this, [this](const QString& bmpFile, const QString& reason) {
    status_.showMessage(tr("Converting %1 to PNG failed: %2").arg(bmpFile, reason));
  });
  connect(converter_, &screenshot::Converter::notStarted, this, [this] { showError("nconvert.exe not found"); });
}

void ScreenshotTaker::sizeCaptureBuffer() { captureBuffer_->setGeometry(client_->rect()); }

void ScreenshotTaker::describeFolder() {
  button_.setToolTip(
      tr("Save a screenshot of this window in %1").arg(QDir::toNativeSeparators(QString::fromStdString(state_.imagePath))));
}

void ScreenshotTaker::onScreenshotClicked() {
  // The button is hidden while the client area is copied, so the copy is taken without it. Every
  // path out of this method shows it again.
  button_.hide();
  captureBuffer_->copyFrom(client_);
  const QString name = QString::fromStdString(screenshot::FileName(state_.imagePath, Today()));
  // The user's pictures folder gets the program's own folder on first use.
  if (state_.makeImagePath) QDir().mkpath(QString::fromStdString(state_.imagePath));
  QString reason;
  // On a failed save no conversion starts.
  if (!screenshot::SaveImage(captureBuffer_->image(), name, "bmp", &reason)) {
    showError(tr("The screenshot %1 could not be saved: %2").arg(name, reason));
    button_.show();
    return;
  }
  status_.showMessage(name + " saved");
  // The converter reports back when it is done; the PNG name shows then.
  if (!converter_->start(name)) showError("nconvert.exe not found");
  button_.show();
}

void ScreenshotTaker::showError(const QString& text) {
  // The box is parented to the client's top-level window.
  dialogs_.messageBox(client_->window(), "Error", text, Dialogs::Icon::Information);
}

}  // namespace ui
