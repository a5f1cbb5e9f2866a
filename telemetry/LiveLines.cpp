#include "telemetry/LiveLines.h"

#include <algorithm>

namespace telemetry {

LiveLines::LiveLines(int keepBeaconLines, int keepOtherLines)
    : keepBeacons_(std::max(keepBeaconLines, 0)), keepOthers_(std::max(keepOtherLines, 0)) {}

void LiveLines::clear() {
  lines_.clear();
  earlier_ = 0;
  beacons_ = 0;
  others_ = 0;
  decoder_ = BeaconLineDecoder();
}

LiveLines::Change LiveLines::append(std::string_view text) {
  Change change;
  earlier_ = lines_.size();
  // Times no longer needed pile up only while one long text is read; sweep
  // them out when the lines held could not otherwise be this many.
  const std::size_t sweepAt = 2 * static_cast<std::size_t>(keepBeacons_ + keepOthers_) + 2;
  ForEachLine(text, [&](int, std::string_view text) {
    Line line{std::string(text), Kind::Other, false, {}, {}};
    const bool blank = IsBlankLine(text);
    if (!blank && decoder_.decode(text, line.frame)) {
      line.kind = Kind::Beacon;
      ++beacons_;
      ++change.beaconLines;
    } else {
      ++others_;
      if (!blank) ++change.linesWithoutBeacon;
    }
    line.setsTime = !blank && decoder_.lineSetTime();
    if (line.setsTime) line.time = decoder_.timeText();
    lines_.push_back(std::move(line));
    trim(change);
    if (lines_.size() > sweepAt) dropUnusedTimes(change);
  });
  dropUnusedTimes(change);
  for (std::size_t i = earlier_; i < lines_.size(); ++i) {
    change.appended += lines_[i].text;
    change.appended += '\n';
    if (lines_[i].kind == Kind::Beacon) change.newFrames.push_back(lines_[i].frame);
  }
  earlier_ = lines_.size();
  return change;
}

void LiveLines::trim(Change& change) {
  while (beacons_ > keepBeacons_) removeOldest(Kind::Beacon, change);
  while (others_ > keepOthers_) removeOldest(Kind::Other, change);
}

void LiveLines::removeOldest(Kind kind, Change& change) {
  const auto it = std::find_if(lines_.begin(), lines_.end(), [kind](const Line& l) { return l.kind == kind; });
  const auto index = static_cast<std::size_t>(it - lines_.begin());
  Line& line = *it;
  if (kind == Kind::Beacon) {
    --beacons_;
    ++change.removedBeaconLines;
    if (index < earlier_) ++change.removedFrames;
  } else {
    --others_;
  }
  if (line.setsTime && timeUsedAfter(index)) {
    // Later frames read their time from this line: keep the time alone.
    line.kind = Kind::Time;
    line.text = line.time;
    if (index < earlier_) change.edits.push_back({Edit::Kind::Replace, static_cast<int>(index), line.text});
    return;
  }
  erase(index, change);
}

// Whether the time a line at `index` sets reaches a beacon line, or the
// lines still to come, before another line sets a time of its own.
bool LiveLines::timeUsedAfter(std::size_t index) const {
  for (std::size_t i = index + 1; i < lines_.size(); ++i) {
    if (lines_[i].setsTime) return false;
    if (lines_[i].kind == Kind::Beacon) return true;
  }
  return true;
}

void LiveLines::dropUnusedTimes(Change& change) {
  bool used = true;  // whether a time set here would be used by the lines after it
  for (std::size_t i = lines_.size(); i-- > 0;) {
    const Line& line = lines_[i];
    const bool setsTime = line.setsTime;
    const bool beacon = line.kind == Kind::Beacon;
    if (line.kind == Kind::Time && !used) {
      erase(i, change);
      continue;
    }
    if (setsTime)
      used = false;
    else if (beacon)
      used = true;
  }
}

void LiveLines::erase(std::size_t index, Change& change) {
  if (index < earlier_) {
    change.edits.push_back({Edit::Kind::Remove, static_cast<int>(index), {}});
    --earlier_;
  }
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string LiveLines::text() const {
  std::string all;
  for (const Line& line : lines_) {
    all += line.text;
    all += '\n';
  }
  return all;
}

std::vector<TelemetryFrame> LiveLines::frames() const {
  std::vector<TelemetryFrame> all;
  for (const Line& line : lines_)
    if (line.kind == Kind::Beacon) all.push_back(line.frame);
  return all;
}

}  // namespace telemetry
