#pragma once

#include <array>
#include <optional>
#include <string>

#include "telemetry/Catalogue.h"

namespace telemetry {

inline constexpr int kSlotCount = 100;

// One decoded beacon line. A value is absent (nullopt) when its line had no
// token for it or its number does not fit a double.
struct TelemetryFrame {
  std::array<std::optional<double>, kParameterCount> Value;
  std::string TimeLabel;  // UTF-8; empty when no time was seen

  TelemetryFrame() { Value.fill(0.0); }
};

// The table `Frames` of slots 1..100 and the count `FrameCount` of current
// frames. Slots are only ever overwritten: clear() resets the count and
// leaves every slot's contents in place.
class FrameTable {
 public:
  int FrameCount() const noexcept { return frameCount_; }
  bool isFull() const noexcept { return frameCount_ == kSlotCount; }

  // Slot `n`, 1..100. Throws std::out_of_range for any other number, so no
  // caller can reach beyond the table.
  const TelemetryFrame& at(int n) const;

  // Writes `frame` into the next slot and counts it; returns false and
  // writes nothing once all 100 slots are current.
  bool append(const TelemetryFrame& frame);

  void clear() noexcept { frameCount_ = 0; }

  // Drops the oldest `count` frames (all when more): the others move down
  // to the first slots, keeping their order.
  void removeFirst(int count);

 private:
  std::array<TelemetryFrame, kSlotCount> slots_;
  int frameCount_ = 0;
};

}  // namespace telemetry
