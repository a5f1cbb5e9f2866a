#pragma once

#include <QObject>

#include "telemetry/FrameTable.h"

namespace ui {

class BottomRow;
class ChartPanel;
class ParameterGrid;

// Shows the frame table: the selected frame's values in the grid, the
// charted parameter over all frames, the counter and the selector. The
// input's sections call it after every change of the frames.
class FrameDisplay : public QObject {
  Q_OBJECT
 public:
  FrameDisplay(const telemetry::FrameTable& frames, ParameterGrid& grid, ChartPanel& chart, BottomRow& bottom,
               QObject* parent = nullptr);

  // After the input changed. A paste charts "Battery Volt" again; live
  // input keeps the charted parameter, and the selector on the frame the
  // user looks at (or on the newest) while `removedFrames` older ones go.
  void showFrames(bool live, int removedFrames);
  void clearValues();
  // From now on live input keeps the selector on the newest frame.
  void followNewest() { onNewest_ = true; }

 signals:
  // The frames were shown; `count` is how many there are.
  void shown(int count);

 private:
  void onFrameSelected();
  void onParameterClicked(int index);
  void showFrame(int n);
  void fillChart(int index);

  const telemetry::FrameTable& frames_;
  ParameterGrid& grid_;
  ChartPanel& chart_;
  BottomRow& bottom_;
  bool onNewest_ = true;  // during live input, the selector stays on the newest frame
};

}  // namespace ui
