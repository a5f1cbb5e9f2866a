#pragma once

#include <QImage>
#include <QWidget>

namespace screenshot {

// A picture box with a persistent image: what is copied into it stays until
// the next copy. The main window keeps one hidden at the size of its client
// area as the capture buffer of its screenshots.
class PictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // Copies `source` as it shows, from its top left corner and with this
  // box's size, into the image at (0, 0), in device pixels.
  void copyFrom(QWidget* source);

  const QImage& image() const { return image_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

// Writes `image` to `fileName` in `format` ("bmp" for a Windows bitmap,
// "png"), through a temporary file so a failed write leaves no broken file;
// on failure `error` says why.
bool SaveImage(const QImage& image, const QString& fileName, const char* format, QString* error);

}  // namespace screenshot
