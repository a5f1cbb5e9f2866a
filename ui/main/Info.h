#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;

namespace ui {

// The about window: what the program is, its version and date, who made it
// and how to reach them, and the warranty disclaimer. It has no commands;
// the user closes it with its close box.
class Info : public QWidget {
  Q_OBJECT
 public:
  explicit Info(QWidget* parent = nullptr);

 private:
  void buildControls();
  void Form_Load();

  QLabel* Label1;
  QLabel* Label3;
  QLabel* Label10;
  QLabel* Label8;
  QGroupBox* Frame1;
  QLabel* Label2;
  QLabel* Label6;
  QLabel* Label4;
  QLabel* Label7;
  QLabel* Label5;
  QLabel* Image1;
  QLabel* Label11;
};

}  // namespace ui
