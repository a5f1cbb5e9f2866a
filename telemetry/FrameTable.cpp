/*
 * Stores frames in a fixed array of 100 slots with a count of current ones. append fills the next
 * free slot, and removeFirst shifts the remaining frames down.
 */
#include "telemetry/FrameTable.h"

#include <algorithm>
#include <stdexcept>

namespace telemetry {

const TelemetryFrame& FrameTable::at(int n) const {
  if (n < 1 || n > kSlotCount) throw std::out_of_range("no frame slot " + std::to_string(n));
  return slots_[static_cast<std::size_t>(n - 1)];
}

bool FrameTable::append(const TelemetryFrame& frame) {
  if (isFull()) return false;
  // With 3 frames current, the new frame goes into slots_[3], which at(4) returns.
  slots_[static_cast<std::size_t>(frameCount_)] = frame;
  ++frameCount_;
  return true;
}

void FrameTable::removeFirst(int count) {
  const int n = std::clamp(count, 0, frameCount_);
  if (n == 0) return;  // moving a frame onto itself would empty its label
  std::move(slots_.begin() + n, slots_.begin() + frameCount_, slots_.begin());
  frameCount_ -= n;
}

}  // namespace telemetry
