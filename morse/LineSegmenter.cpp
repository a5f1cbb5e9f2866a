#include "morse/LineSegmenter.h"

#include <algorithm>

namespace morse {

std::optional<Segment> LineSegmenter::close(double end) {
  pending_ = false;
  if (!active_) return std::nullopt;
  active_ = false;
  current_.end = std::max(end, current_.start);
  lastEnd_ = current_.end;
  return current_;
}

void LineSegmenter::begin(double time) {
  active_ = true;
  current_.interrupted = false;
  double start = time - kMargin;
  if (time - toneTime_ < kLookBack) start = std::min(start, toneTime_ - kLookBack);
  current_.start = std::max(start, lastEnd_);
}

std::optional<Segment> LineSegmenter::update(double time, bool keyDown, const WholeCheck& whole) {
  // Two key-down frames in a row: a lone one is more likely noise.
  const bool held = keyDown && previous_;
  const bool newRun = held && !held_;
  previous_ = keyDown;
  held_ = held;
  if (held && pending_) {
    if (!newRun) pendingLast_ = time;
    // Keying: a run longer than a burst of noise, or one that another
    // follows closely. A run that none followed was alone.
    if ((!newRun && time - pendingStart_ >= kLongRun) || (newRun && time - pendingLast_ <= kConfirm)) {
      pending_ = false;
      if (!active_) begin(pendingStart_);
    } else if (newRun) {
      pendingStart_ = pendingLast_ = time;
    }
  } else if (held && active_ && time - current_.lastKeyDown > kQuiet) {
    pending_ = true;
    pendingStart_ = pendingLast_ = time;
  }
  if (held && !pending_) {
    if (!active_) begin(time);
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
  if (!active_ || time - current_.lastKeyDown <= kEndPause) return std::nullopt;
  if (!pending_) return close(current_.lastKeyDown + kMargin);
  // A run late in the pause: when what came before is a whole
  // transmission the run cannot be part of it, and the line goes out now
  // (the run may begin the next, if keying follows it). Otherwise it
  // carries the transmission on.
  Segment part = current_;
  part.end = std::max(current_.lastKeyDown + kMargin, current_.start);
  if (!whole || !whole(part)) {
    pending_ = false;
    current_.lastKeyDown = pendingLast_;
    return std::nullopt;
  }
  auto done = close(part.end);
  pending_ = true;
  return done;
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
  // A run still pending at the end may be the last character.
  const double last = pending_ && active_ ? pendingLast_ : current_.lastKeyDown;
  return close(std::min(time, last + kMargin));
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
