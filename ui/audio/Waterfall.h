#pragma once

#include <QImage>
#include <QVector>
#include <QWidget>
#include <optional>

#include "morse/MorseDecoder.h"

namespace ui {

// The band the beacon sits in, 300 to 1500 Hz from left to right, with the
// newest tenth of a second at the top and about ten seconds below it,
// coloured by height over the band's noise floor. A line marks the tone the
// decoder tracks (dashed while it only searches, wider and magenta while it
// is held), and a small mark at the top stands over every signal being
// decoded: green for the beacon's, white for other stations'. A click asks
// for a held tone.
class Waterfall : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRows = 100;  // ten seconds

  explicit Waterfall(QWidget* parent = nullptr);

  // New rows (dB over the columns of morse::WaterfallRows), oldest first.
  void addRows(const QVector<QVector<float>>& rows);
  // The decoder's state: moves the marker.
  void setStatus(const morse::DecoderStatus& status);
  void clear();

  // What the marker shows: the tone in Hz (0 when there is none), and
  // whether it is held by the user.
  double markerHz() const { return markerHz_; }
  bool markerHeld() const { return held_; }
  bool markerLocked() const { return locked_; }
  // Every signal being decoded, as the marks show them.
  const std::vector<morse::DecodedSignal>& signalMarks() const { return marks_; }
  static QColor beaconMarkColour() { return QColor(60, 230, 90); }

  // The frequency at a horizontal position, and back.
  double hzAt(int x) const;
  int xOf(double hz) const;

  QSize sizeHint() const override;

 signals:
  void toneChosen(double hz);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage image_;                  // one pixel per column and row, newest row at the top
  std::optional<float> floorDb_;  // the band's noise floor, dB
  double markerHz_ = 0.0;
  bool held_ = false;
  bool locked_ = false;
  std::vector<morse::DecodedSignal> marks_;
};

}  // namespace ui
