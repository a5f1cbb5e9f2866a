#pragma once

#include <QWidget>

#include "ui/audio/DecoderWorker.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

class LiveCopy;
class Waterfall;

// What shows below the window while audio is decoded: the waterfall with
// the copy of the transmission being heard under it, the decoder's tone,
// speed, SNR and input level beside it, "Auto" to let the decoder find the
// tone again, and for a file its progress with "Cancel".
class AudioPanel : public QWidget {
  Q_OBJECT
 public:
  explicit AudioPanel(QWidget* parent = nullptr);

  // Starts afresh: an empty waterfall, no figures; the progress bar and
  // "Cancel" only for a file.
  void begin(bool file);
  void showReport(const DecoderReport& report);

  Waterfall* waterfall() const { return waterfall_; }

 signals:
  void toneChosen(double hz);
  void autoChosen();
  void cancelClicked();

 private:
  Waterfall* waterfall_;
  LiveCopy* liveCopy_;
  QLabel* tone_;
  QLabel* speed_;
  QLabel* snr_;
  QLabel* level_;
  QPushButton* auto_;
  QProgressBar* progress_;
  QPushButton* cancel_;
};

}  // namespace ui
