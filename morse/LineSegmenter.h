#pragma once

#include <functional>
#include <optional>

namespace morse {

// A stretch of the recording that holds one transmission, in seconds on
// the decimated clock.
struct Segment {
  double start = 0.0;
  double end = 0.0;
  double lastKeyDown = 0.0;
  bool interrupted = false;  // ended because another tone was taken
  bool capped = false;       // cut at kMaxSeconds while the keying went on
};

// Cuts the stream into transmissions from the tracked tone's key-down
// frames: a transmission ends after a pause longer than any word gap down
// to 10 WPM, so the pause between two beacon frames ends a line and the
// line comes out well within 2 s. A key-down late in that pause (a burst
// of noise, or the next word) would hold the line back by up to another
// pause: when it is not yet known to be keying (long enough, or followed
// closely by more), whether what came before is a whole transmission is
// asked, and if so the line goes out on time. Very long keying is cut so
// that memory stays bounded.
class LineSegmenter {
 public:
  static constexpr double kEndPause = 1.3;  // seconds without key-down
  static constexpr double kQuiet = 0.3;     // a run after a gap this long is not yet keying
  static constexpr double kConfirm = 0.6;   // a run followed within this is
  static constexpr double kLongRun = 0.2;   // a run this long is
  static constexpr double kMaxSeconds = 90.0;  // longest stretch decoded at once
  static constexpr double kLookBack = 3.0;     // seconds kept before a newly found tone
  static constexpr double kMargin = 0.6;       // seconds kept around the key-down frames

  // Whether the segment so far holds a whole transmission.
  using WholeCheck = std::function<bool(const Segment&)>;

  // One spectrum frame at `time`; returns a finished segment, if any.
  std::optional<Segment> update(double time, bool keyDown, const WholeCheck& whole = {});
  // A new tone was taken at `time`: the next transmission may have begun up
  // to kLookBack before. Another station's ends what is in progress, and its
  // transmission may reach back before the end of what was cut last.
  std::optional<Segment> newTone(double time, bool otherStation);
  // The end of the input.
  std::optional<Segment> finish(double time);

  // After a capped segment: the transmission in progress reaches back to
  // `time` (the start of a frame that the cut left incomplete).
  void resumeFrom(double time);

  bool active() const { return active_; }
  // The transmission in progress as far as `time`; nothing when none is.
  std::optional<Segment> inProgress(double time) const;
  // The earliest time a future segment can start: what is older may go.
  double keepFrom(double now) const;

 private:
  std::optional<Segment> close(double end);
  void begin(double time);

  bool active_ = false;
  bool previous_ = false;
  bool held_ = false;  // the last frame was held key-down
  // A run of key-down after a long gap, not yet known to be keying.
  bool pending_ = false;
  double pendingStart_ = 0.0;
  double pendingLast_ = 0.0;
  Segment current_;
  double lastEnd_ = -1e9;
  double toneTime_ = -1e9;
};

}  // namespace morse
