#include "morse/PartialCopy.h"

#include <algorithm>
#include <cmath>

#include "morse/MorseCode.h"

namespace morse {

namespace {

constexpr double kBlockHz = 500.0;  // the mixed-down tone's rate: 2 ms blocks
constexpr long long kSettle = 25;   // blocks of noise measured before any key-down is taken
// Blocks the levels are averaged over once known: the tone's quickly
// enough to follow a fade, the noise's steadily.
constexpr long long kFollowTone = 60;    // 0.12 s
constexpr long long kFollowNoise = 200;  // 0.4 s
// Key-down over a threshold between the two levels, key-up under it (in
// power); before the tone's level is known, over this many times the noise.
constexpr double kHysteresis = 1.4;
constexpr double kFirstOn = 10.0;
// Longer than any element at the speed expected, even a dash of a slower
// keyer.
constexpr double kLongestFirstDots = 8.0;
constexpr double kDepth = 1e-3;  // the noise taken at the least, against the tone's level

char Letter(const std::string& pattern) {
  for (const MorseSymbol& s : MorseTable())
    if (pattern == s.pattern) return s.letter;
  return 0;
}

// Lengths that fall in two groups (the shorter and the longer elements, or
// gaps): the groups' geometric means and where they meet, found by
// splitting where the means meet until that holds.
struct Groups {
  bool two = false;  // the means are `least` to `most` times apart
  double low = 0.0;  // the shorter group's mean, or all values' when not two
  double high = 0.0;
  double split = 0.0;
};

Groups SplitInTwo(const std::vector<double>& values, double least, double most) {
  Groups g;
  if (values.empty()) return g;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  g.split = std::sqrt(*lo * *hi);
  for (int pass = 0; pass < 8; ++pass) {
    double a = 0.0, b = 0.0;
    int na = 0, nb = 0;
    for (double v : values) (v < g.split ? (a += std::log(v), ++na) : (b += std::log(v), ++nb));
    if (na == 0 || nb == 0) break;
    g.low = std::exp(a / na);
    g.high = std::exp(b / nb);
    g.split = std::sqrt(g.low * g.high);
  }
  g.two = g.low > 0.0 && g.high > least * g.low && g.high < most * g.low;
  if (!g.two) {
    double sum = 0.0;
    for (double v : values) sum += v;
    g.low = sum / static_cast<double>(values.size());
  }
  return g;
}

}  // namespace

const std::string& PartialCopy::update(std::size_t channel, const std::optional<Segment>& sofar,
                                       const std::vector<float>& audio, long long audioFirst, double rate, double dot,
                                       const ToneAt& toneAt) {
  if (!sofar) {
    clear();
    return text_;
  }
  follow(channel, sofar->start, rate, dot);
  const long long from = std::max(next_, audioFirst);
  const long long to = audioFirst + static_cast<long long>(audio.size());
  if (from < to) feed(audio.data() + (from - audioFirst), static_cast<std::size_t>(to - from), from, toneAt);
  double unit = 0.0;
  text_ = text(dot, unit);
  wpm_ = unit > 0.0 ? 1.2 / unit : 0.0;
  return text_;
}

void PartialCopy::follow(std::size_t channel, double start, double rate, double dot) {
  if (following_ && channel == channel_ && start == start_ && rate == rate_) return;
  clear();
  following_ = true;
  channel_ = channel;
  start_ = start;
  rate_ = rate;
  factor_ = std::max(1, static_cast<int>(std::lround(rate / kBlockHz)));
  // Smoothed over a third of the dot expected, and a new state must hold a
  // quarter of it: shorter glitches of noise are no element. A dot of
  // another speed still stands out.
  const double blockSeconds = factor_ / rate;
  box_.assign(static_cast<std::size_t>(std::clamp(std::lround(dot / 3.0 / blockSeconds), 4L, 20L)), 0.0);
  hold_ = static_cast<int>(std::clamp(std::lround(dot / 4.0 / blockSeconds), 3L, 15L));
  longestFirst_ = std::lround(kLongestFirstDots * dot / blockSeconds);
  next_ = static_cast<long long>(std::ceil(start * rate));
}

void PartialCopy::feed(const float* samples, std::size_t count, long long first, const ToneAt& toneAt) {
  const double twoPi = 2.0 * std::acos(-1.0);
  next_ = std::max(next_, first);
  for (std::size_t i = 0; i < count; ++i, ++next_) {
    if (summed_ == 0) {
      // One frequency per block: the tone changes slowly.
      step_ = twoPi * toneAt((static_cast<double>(next_) + factor_ / 2.0) / rate_) / rate_;
      rotate_ = std::polar(1.0, -step_);
      osc_ = std::polar(1.0, -phase_);
    }
    sum_ += static_cast<double>(samples[i]) * osc_;
    osc_ *= rotate_;
    if (++summed_ == factor_) {
      phase_ = std::fmod(phase_ + step_ * factor_, twoPi);
      block(sum_ / static_cast<double>(factor_));
      sum_ = 0.0;
      summed_ = 0;
    }
  }
}

void PartialCopy::block(std::complex<double> value) {
  const auto box = static_cast<long long>(box_.size());
  std::complex<double>& oldest = box_[static_cast<std::size_t>(blocks_ % box)];
  boxSum_ += value - oldest;
  oldest = value;
  if (++blocks_ < box) return;
  const double power = std::norm(boxSum_ / static_cast<double>(box));
  if (noiseCount_ < kSettle) {
    noise_ += (power - noise_) / static_cast<double>(++noiseCount_);
    return;
  }
  // Digital silence (a sound card before the receiver plays) has no noise
  // to set the threshold by: then the tone's level does, 30 dB down.
  const double floor = std::max(noise_, kDepth * signal_);
  const double middle = std::sqrt(signal_ * floor);
  const double on = signalCount_ > 0 ? middle * kHysteresis : kFirstOn * floor;
  const double off = signalCount_ > 0 ? middle / kHysteresis : kFirstOn * floor / 2.0;
  const bool down = down_ ? power > off : power > on;
  if (down_ && runs_.empty() && blocks_ - runStart_ > longestFirst_) {
    // No element is this long: the first "key-down" was the noise rising
    // after digital silence (the receiver starting to play). It is the
    // noise's level, and nothing has been keyed yet.
    noise_ = signal_;
    signal_ = 0.0;
    signalCount_ = 0;
    down_ = false;
    runStart_ = blocks_;
    pending_ = 0;
    return;
  }
  if (down != down_) {
    if (++pending_ >= hold_) change(down, blocks_ - pending_);
    return;
  }
  pending_ = 0;
  double& level = down_ ? signal_ : noise_;
  long long& count = down_ ? signalCount_ : noiseCount_;
  level += (power - level) / static_cast<double>(std::min(++count, down_ ? kFollowTone : kFollowNoise));
}

void PartialCopy::change(bool down, long long at) {
  // What went before the first key-down is no gap.
  if (!runs_.empty() || down_) runs_.push_back({down_, static_cast<double>(at - runStart_) * factor_ / rate_});
  down_ = down;
  runStart_ = at;
  pending_ = 0;
}

std::string PartialCopy::text(double guessDot, double& measured) const {
  // Nothing until the first element has ended: a first key-down may still
  // turn out to be noise rising after silence (block()).
  if (runs_.empty()) return {};
  // The run in progress counts as far as it has come.
  std::vector<Run> runs = runs_;
  runs.push_back({down_, static_cast<double>(blocks_ - runStart_) * factor_ / rate_});
  // The finished marks' lengths, without glitches of noise that would make
  // a group of their own.
  std::vector<double> marks;
  for (const Run& r : runs_)
    if (r.mark && r.seconds > 0.4 * guessDot) marks.push_back(r.seconds);
  if (marks.empty()) marks.push_back(guessDot);
  // A mark far from the others (noise held down before the first element, a
  // fade's tail) would stand as a group of its own: the elements are
  // measured without it. Dots and dashes stay within five times the median.
  std::vector<double> sorted = marks;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  marks.erase(std::remove_if(marks.begin(), marks.end(),
                             [median](double m) { return m > 5.0 * median || m < median / 5.0; }),
              marks.end());

  // Dots and dashes. A dash is two units longer than a dot whatever the
  // keyer's weight (which lengthens marks and shortens gaps alike).
  double unit = 0.0, weight = 0.0, dashFrom = 0.0;
  const Groups elements = SplitInTwo(marks, 1.8, 5.0);
  if (elements.two) {
    unit = (elements.high - elements.low) / 2.0;
    weight = elements.low - unit;
    dashFrom = elements.split;
    measured = unit;
  } else {
    // One kind of element so far: dots or dashes by the guess.
    unit = elements.low < 2.0 * guessDot ? elements.low : elements.low / 3.0;
    dashFrom = 2.0 * unit;
  }
  // Gaps between characters and between words, in units: three and seven
  // in the textbook, wider with wide spacing.
  std::vector<double> spaces;
  for (const Run& r : runs_)
    if (!r.mark && (r.seconds + weight) / unit >= 2.0) spaces.push_back((r.seconds + weight) / unit);
  const Groups gaps = SplitInTwo(spaces, 1.6, 4.0);
  const double wordFrom = gaps.two ? gaps.split : 5.0;

  std::string text, pattern;
  const auto letter = [&] {
    if (const char c = Letter(pattern)) text += c;
    pattern.clear();
  };
  for (const Run& r : runs) {
    if (r.mark) {
      pattern += r.seconds < dashFrom ? '.' : '-';
      continue;
    }
    const double units = (r.seconds + weight) / unit;
    if (units >= 2.0) letter();
    if (units >= wordFrom && !text.empty() && text.back() != ' ') text += ' ';
  }
  letter();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace morse
