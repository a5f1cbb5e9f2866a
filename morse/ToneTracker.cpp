#include "morse/ToneTracker.h"

#include <algorithm>
#include <cmath>

namespace morse {

namespace {
// Average power over noise that makes a tone worth taking: noise alone
// stays near 1, a keyed tone at the weakest useful level far above.
constexpr float kAcquire = 4.0f;
// Power over noise, averaged over three frames, that counts as key-down.
constexpr float kKeyDown = 5.0f;
// Single-frame power over noise that is good enough to measure the tone.
constexpr float kMeasure = 10.0f;
constexpr double kFollowHz = 25.0;     // how far from the prediction a peak is followed
constexpr double kSeparateHz = 40.0;   // further than this is another station
constexpr float kTakeOver = 2.5f;      // how much stronger that station must be
constexpr double kLoseSeconds = 12.0;  // silence after which the tone is let go
constexpr double kMaxDrift = 80.0;     // Hz per second
}  // namespace

ToneTracker::ToneTracker(double binHz, int firstBin, int binCount, double hopSeconds)
    : binHz_(binHz),
      firstBin_(firstBin),
      binCount_(binCount),
      hop_(hopSeconds),
      ratio_(binCount),
      acquire_(binCount, 0.0f),
      longer_(binCount, 0.0f),
      recent_(3, std::vector<float>(binCount, 0.0f)),
      recentMean_(binCount, 0.0f) {
  searchLow_ = std::max(1, static_cast<int>(std::ceil(binOf(kLowHz))));
  searchHigh_ = std::min(binCount - 2, static_cast<int>(std::floor(binOf(kHighHz))));
}

void ToneTracker::take(double hz) {
  locked_ = true;
  ++generation_;
  toneHz_ = hz;
  rate_ = 0.0;
  idleSeconds_ = 0.0;
}

void ToneTracker::setManual(double hz) {
  manual_ = true;
  take(std::clamp(hz, kLowHz, kHighHz));
}

void ToneTracker::clearManual() {
  manual_ = false;
  locked_ = false;
  toneHz_ = 0.0;
  rate_ = 0.0;
}

void ToneTracker::update(const StftFrame& frame) {
  const double frameNoise = std::max(static_cast<double>(frame.noise), 1e-20);
  if (!haveNoise_) {
    noise_ = frameNoise;
    haveNoise_ = true;
  }
  noise_ += (frameNoise - noise_) * std::min(1.0, hop_ / 2.0);
  const float aAcquire = static_cast<float>(std::min(1.0, hop_ / 1.0));
  const float aLonger = static_cast<float>(std::min(1.0, hop_ / 3.0));
  std::vector<float>& slot = recent_[recentNext_];
  recentNext_ = (recentNext_ + 1) % 3;
  for (int b = 0; b < binCount_; ++b) {
    const float r = static_cast<float>(frame.power[b] / noise_);
    ratio_[b] = std::isfinite(r) ? std::min(r, 1e6f) : 0.0f;
    acquire_[b] += (ratio_[b] - acquire_[b]) * aAcquire;
    longer_[b] += (ratio_[b] - longer_[b]) * aLonger;
    slot[b] = ratio_[b];
    recentMean_[b] = (recent_[0][b] + recent_[1][b] + recent_[2][b]) / 3.0f;
  }

  if (!locked_) {
    float peak = 0.0f;
    const double bin = RefinedPeakBin(acquire_, searchLow_, searchHigh_, peak);
    if (peak > kAcquire) take(hzOf(bin));
    keyDown_ = false;
    if (!locked_) return;
  }

  const int at = static_cast<int>(std::lround(binOf(toneHz_)));
  float near = 0.0f;
  for (int b = std::max(0, at - 2); b <= std::min(binCount_ - 1, at + 2); ++b) near = std::max(near, recentMean_[b]);
  keyDown_ = near > kKeyDown;
  idleSeconds_ = keyDown_ ? 0.0 : idleSeconds_ + hop_;

  // Follow the peak near where the drift says the tone should be now; only
  // a peak far above the noise measures it, so that noise in the pauses
  // cannot walk it away.
  const double predicted = toneHz_ + rate_ * hop_;
  toneHz_ = predicted;
  {
    const double centre = binOf(predicted);
    const int span = static_cast<int>(std::ceil(kFollowHz / binHz_));
    float peak = 0.0f;
    const double bin = RefinedPeakBin(ratio_, static_cast<int>(std::lround(centre)) - span,
                                      static_cast<int>(std::lround(centre)) + span, peak);
    if (peak > kMeasure) {
      const double innovation = hzOf(bin) - predicted;
      toneHz_ += 0.5 * innovation;
      rate_ = std::clamp(rate_ + 0.01 * innovation / hop_, -kMaxDrift, kMaxDrift);
    }
  }
  toneHz_ = std::clamp(toneHz_, kLowHz - 20.0, kHighHz + 20.0);
  if (manual_) return;

  if (idleSeconds_ > kLoseSeconds) {
    locked_ = false;
    rate_ = 0.0;
    return;
  }
  // A clearly stronger station elsewhere takes over.
  const int follow = static_cast<int>(std::ceil(kFollowHz / binHz_));
  float nearLonger = 0.0f;
  for (int b = std::max(0, at - follow); b <= std::min(binCount_ - 1, at + follow); ++b)
    nearLonger = std::max(nearLonger, longer_[b]);
  const int separate = static_cast<int>(std::ceil(kSeparateHz / binHz_));
  int best = -1;
  for (int b = searchLow_; b <= searchHigh_; ++b) {
    if (std::abs(b - at) <= separate) continue;
    if (best < 0 || longer_[b] > longer_[best]) best = b;
  }
  // It must be keyed now: a stale average of our own drifting tone is not
  // another station.
  if (best >= 0 && longer_[best] > kAcquire && longer_[best] > kTakeOver * std::max(nearLonger, 1.0f) &&
      recentMean_[best] > kKeyDown) {
    float peak = 0.0f;
    take(hzOf(RefinedPeakBin(longer_, best - 1, best + 1, peak)));
  }
}

std::vector<double> ToneTracker::keyedTones(double apartHz) const {
  std::vector<std::pair<float, int>> peaks;
  for (int b = searchLow_; b <= searchHigh_; ++b)
    if (longer_[b] > kAcquire && longer_[b] >= longer_[b - 1] && longer_[b] >= longer_[b + 1] &&
        recentMean_[b] > kKeyDown)
      peaks.push_back({longer_[b], b});
  std::sort(peaks.begin(), peaks.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<double> tones;
  for (const auto& [power, b] : peaks) {
    float peak = 0.0f;
    const double hz = hzOf(RefinedPeakBin(longer_, b - 1, b + 1, peak));
    if (std::none_of(tones.begin(), tones.end(), [&](double t) { return std::fabs(t - hz) < apartHz; }))
      tones.push_back(hz);
  }
  return tones;
}

}  // namespace morse
