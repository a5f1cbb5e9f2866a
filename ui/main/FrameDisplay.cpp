#include "ui/main/FrameDisplay.h"

#include <algorithm>

#include "telemetry/Presentation.h"
#include "ui/main/BottomRow.h"
#include "ui/main/ChartPanel.h"
#include "ui/main/ParameterGrid.h"
#include "ui/main/SkipOnFailure.h"
#include "ui/shared/Controls.h"

namespace ui {
namespace {

constexpr int kChartedAtStart = 2;  // "Battery Volt"

}  // namespace

FrameDisplay::FrameDisplay(const telemetry::FrameTable& frames, ParameterGrid& grid, ChartPanel& chart,
                           BottomRow& bottom, QObject* parent)
    : QObject(parent), frames_(frames), grid_(grid), chart_(chart), bottom_(bottom) {
  ScrollBar* selector = bottom_.frameSelector();
  connect(selector, &QScrollBar::valueChanged, this, &FrameDisplay::onFrameSelected);
  // A user who moves the selector away from the newest frame keeps it where
  // they put it; moving it back to the newest follows new frames again.
  connect(selector, &QAbstractSlider::actionTriggered, this,
          [this, selector] { onNewest_ = selector->sliderPosition() >= selector->maximum(); });
  connect(&grid_, &ParameterGrid::parameterClicked, this, &FrameDisplay::onParameterClicked);
}

void FrameDisplay::showFrames(bool live, int removedFrames) {
  ScrollBar* selector = bottom_.frameSelector();
  const int count = frames_.FrameCount();
  RunStep([&] { emit shown(count); });
  RunStep([&] { selector->setEnabled(true); });
  RunStep([&] { bottom_.writeCounter(count); });
  RunStep([&] { selector->setMax(count); });
  if (live) {
    RunStep([&] {
      if (count < 1) return;
      // The frame the user looks at stays in view while older ones scroll out.
      selector->setValue(onNewest_ ? count : std::max(1, selector->value() - removedFrames));
    });
  }
  RunStep([&] {
    const int n = selector->value();
    // No frame left: no box may keep a value of one that is gone.
    if (n >= 1 && n <= frames_.FrameCount())
      showFrame(n);
    else
      clearValues();
  });
  const int charted = live ? grid_.selected(kChartedAtStart) : kChartedAtStart;
  RunStep([&] { grid_.select(charted); });
  RunStep([&] { fillChart(charted); });
}

void FrameDisplay::clearValues() { grid_.clearValues(); }

void FrameDisplay::onFrameSelected() {
  bottom_.writeCounter(frames_.FrameCount());
  const int n = bottom_.frameSelector()->value();
  if (n >= 1 && n <= frames_.FrameCount()) showFrame(n);
}

void FrameDisplay::onParameterClicked(int index) {
  RunStep([&] { grid_.highlight(index); });
  RunStep([&] { grid_.unselectOthers(index); });
  RunStep([&] { fillChart(index); });
}

void FrameDisplay::showFrame(int n) { grid_.showValues(telemetry::FrameTexts(frames_, n)); }

void FrameDisplay::fillChart(int index) { chart_.fill(telemetry::ChartSeriesOf(frames_, index), frames_.FrameCount()); }

}  // namespace ui
