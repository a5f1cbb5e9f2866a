#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;

namespace ui {

// The about window: what the program is, its version and date, who made it
// and how to reach them, and the warranty disclaimer. It has no commands;
// the user closes it with its close box.
class InfoWindow : public QWidget {
  Q_OBJECT
 public:
  explicit InfoWindow(QWidget* parent = nullptr);

 private:
  void buildControls();
  void writeTexts();

  QLabel* titleLabel;
  QLabel* copyrightLabel;
  QLabel* copyrightSecondLabel;
  QLabel* callsignLabel;
  QGroupBox* versionFrame;
  QLabel* versionLabel;
  QLabel* homepageCaption;
  QLabel* homepageLabel;
  QLabel* emailCaption;
  QLabel* emailLabel;
  QLabel* pictureLabel;
  QLabel* disclaimerLabel;
};

}  // namespace ui
