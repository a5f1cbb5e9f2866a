#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/BeaconParser.h"
#include "telemetry/FrameTable.h"

namespace telemetry {

// The lines of a live input (a followed log, a receiver) as they arrive:
// only new lines are decoded, and the input stays bounded, holding the
// newest `keepBeaconLines` beacon lines and the newest `keepOtherLines`
// lines without beacon data (blank ones included), so neither its text nor
// the work per line grows during a long, noisy pass.
//
// Each kept frame keeps its time label: a removed line whose time a kept
// frame (or a line still to come) takes stays as a line holding only that
// time. The text() therefore always parses to exactly the kept frames.
class LiveLines {
 public:
  explicit LiveLines(int keepBeaconLines = kSlotCount, int keepOtherLines = kSlotCount);

  // One edit of a line that was there before an append, numbered from 0 in
  // the text as it is when the edit is made; edits go in order.
  struct Edit {
    enum class Kind { Remove, Replace } kind;
    int line;
    std::string text;  // the new text of a replaced line
  };

  struct Change {
    std::vector<Edit> edits;  // on the earlier lines, made before `appended`
    // The new lines that stay, each ending in "\n"; empty when none stays.
    std::string appended;
    int removedFrames = 0;                  // frames of earlier lines that went, the oldest ones
    int removedBeaconLines = 0;             // all that went: those and new ones never kept
    std::vector<TelemetryFrame> newFrames;  // frames of the new lines that stay, in order
    int beaconLines = 0;                    // among the new lines, kept or not
    int linesWithoutBeacon = 0;             // non-blank ones among the new lines
  };

  // Adds the lines of `text` (any line ends; a last line without one counts
  // as complete) after the lines held, and bounds the whole.
  Change append(std::string_view text);
  void clear();

  // The lines held, each ending in "\n".
  std::string text() const;
  int lineCount() const { return static_cast<int>(lines_.size()); }
  int beaconLineCount() const { return beacons_; }
  // The frames of the beacon lines held, oldest first.
  std::vector<TelemetryFrame> frames() const;

 private:
  enum class Kind : unsigned char { Beacon, Other, Time };
  struct Line {
    std::string text;
    Kind kind;
    bool setsTime;
    std::string time;  // the time in effect after the line, when it sets one
    TelemetryFrame frame;
  };

  void trim(Change& change);
  void removeOldest(Kind kind, Change& change);
  bool timeUsedAfter(std::size_t index) const;
  void dropUnusedTimes(Change& change);
  void erase(std::size_t index, Change& change);

  int keepBeacons_;
  int keepOthers_;
  std::deque<Line> lines_;
  std::size_t earlier_ = 0;  // lines held before the running append
  int beacons_ = 0;
  int others_ = 0;
  BeaconLineDecoder decoder_;
};

}  // namespace telemetry
