#include "morse/LineSegmenter.h"

#include <algorithm>

namespace morse {

std::optional<Segment> LineSegmenter::close(double end) {
  if (!active_) return std::nullopt;
  active_ = false;
  current_.end = std::max(end, current_.start);
  lastEnd_ = current_.end;
  return current_;
}

std::optional<Segment> LineSegmenter::update(double time, bool keyDown) {
  // Two key-down frames in a row: a lone one is more likely noise.
  const bool held = keyDown && previous_;
  previous_ = keyDown;
  if (held) {
    if (!active_) {
      active_ = true;
      current_.interrupted = false;
      double start = time - kMargin;
      if (time - toneTime_ < kLookBack) start = std::min(start, toneTime_ - kLookBack);
      current_.start = std::max(start, lastEnd_);
    }
    current_.lastKeyDown = time;
    if (time - current_.start > kMaxSeconds) {
      auto done = close(time);
      done->capped = true;
      active_ = true;
      current_.interrupted = false;
      current_.start = time;
      return done;
    }
    return std::nullopt;
  }
  if (active_ && time - current_.lastKeyDown > kEndPause) return close(current_.lastKeyDown + kMargin);
  return std::nullopt;
}

std::optional<Segment> LineSegmenter::newTone(double time, bool otherStation) {
  toneTime_ = time;
  // The same station found again (it drifted away from where it was
  // followed): what is in progress goes on.
  if (!otherStation) return std::nullopt;
  auto done = close(active_ ? std::max(current_.lastKeyDown + kMargin, time) : time);
  if (done) done->interrupted = true;
  // Another station's transmission may overlap in time what was cut before.
  lastEnd_ = -1e9;
  return done;
}

std::optional<Segment> LineSegmenter::finish(double time) {
  return close(std::min(time, current_.lastKeyDown + kMargin));
}

void LineSegmenter::resumeFrom(double time) {
  if (active_) current_.start = std::min(current_.start, time);
}

std::optional<Segment> LineSegmenter::inProgress(double time) const {
  if (!active_) return std::nullopt;
  Segment sofar = current_;
  sofar.end = std::max(time, sofar.start);
  return sofar;
}

double LineSegmenter::keepFrom(double now) const {
  const double lookBack = now - kLookBack - kMargin - 1.0;
  return active_ ? std::min(current_.start, lookBack) : lookBack;
}

}  // namespace morse
