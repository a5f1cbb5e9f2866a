#include "screenshot/PictureBox.h"

#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace screenshot {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::copyFrom(QWidget* source) {
  // Rendering the widgets, rather than reading the screen, gives the window
  // as it is even where another window covers it.
  const QPixmap shot = source->grab(QRect(QPoint(0, 0), size()));
  const qreal ratio = shot.devicePixelRatio();
  if (image_.size() != shot.size()) image_ = QImage(shot.size(), QImage::Format_RGB32);
  image_.setDevicePixelRatio(ratio);
  QPainter painter(&image_);
  painter.drawPixmap(0, 0, shot);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The image follows the box's size and keeps what it holds.
  const qreal ratio = devicePixelRatioF();
  QImage resized(size() * ratio, QImage::Format_RGB32);
  resized.setDevicePixelRatio(ratio);
  resized.fill(Qt::white);
  if (!image_.isNull()) {
    QPainter painter(&resized);
    painter.drawImage(0, 0, image_);
  }
  image_ = std::move(resized);
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

bool SaveImage(const QImage& image, const QString& fileName, const char* format, QString* error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = file.errorString();
    return false;
  }
  QImageWriter writer(&file, format);
  if (!writer.write(image)) {
    *error = writer.errorString();
    file.cancelWriting();
    return false;
  }
  // The writer's last bytes may still sit in the file's buffer: a full disk
  // shows only when they are flushed.
  if (!file.flush() || file.error() != QFileDevice::NoError) {
    *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace screenshot
