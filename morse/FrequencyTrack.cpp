#include "morse/FrequencyTrack.h"

#include <algorithm>
#include <cmath>

namespace morse {

namespace {

constexpr double kFollowHz = 25.0;
constexpr double kHoldHz = 30.0;
constexpr double kWidenHzPerSecond = 25.0;
constexpr double kWidestHz = 80.0;
constexpr float kMeasure = 10.0f;
constexpr double kFitSeconds = 1.0;  // reach of the local fit

// The strongest peak within `span` bins of `centre`, refined between bins.
bool Peak(const StftFrame& f, double centre, int span, double& bin) {
  const int c = static_cast<int>(std::lround(centre));
  if (std::max(1, c - span) > std::min(static_cast<int>(f.power.size()) - 2, c + span)) return false;
  float peak = 0.0f;
  bin = RefinedPeakBin(f.power, c - span, c + span, peak);
  return peak > kMeasure * std::max(f.noise, 1e-20f);
}

struct Line {
  double offset = 0.0;
  double slope = 0.0;
  double spread = 0.0;  // RMS residual, with a penalty for few points
  double at(double x) const { return offset + slope * x; }
};

// Least-squares line through measured[k] for k in `used`, x = k - centre.
bool FitLine(const std::vector<double>& measured, const std::vector<int>& used, int centre, Line& line) {
  const double count = static_cast<double>(used.size());
  if (used.size() < 5) return false;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int k : used) {
    const double x = k - centre;
    sx += x;
    sy += measured[k];
    sxx += x * x;
    sxy += x * measured[k];
  }
  const double det = count * sxx - sx * sx;
  if (det <= 1e-9) return false;
  line.slope = (count * sxy - sx * sy) / det;
  line.offset = (sy - line.slope * sx) / count;
  double squares = 0.0;
  for (int k : used) {
    const double r = measured[k] - line.at(k - centre);
    squares += r * r;
  }
  line.spread = std::sqrt(squares / (count - 2.0)) * (1.0 + 2.0 / count);
  return true;
}

}  // namespace

std::vector<double> FollowTone(const std::vector<const StftFrame*>& frames, const ToneAnchor& anchor, double binHz,
                               int firstBin, double hopSeconds) {
  const int n = static_cast<int>(frames.size());
  std::vector<double> predicted(n, anchor.hz);
  std::vector<double> measured(n, std::nan(""));
  if (n == 0) return predicted;
  const auto toBin = [&](double hz) { return hz / binHz - firstBin; };
  const auto toHz = [&](double bin) { return (bin + firstBin) * binHz; };

  // An alpha-beta follower, run from the anchor outwards in each direction.
  // The drift rate learns slowly (measurements are noisy); after a long
  // pause the search widens, since the tone may have turned meanwhile.
  for (int direction : {-1, 1}) {
    double hz = anchor.hz;
    double rate = anchor.hold ? 0.0 : anchor.rate * direction;
    double unseen = 0.0;  // seconds since the last measurement
    for (int i = std::clamp(anchor.frame, 0, n - 1); i >= 0 && i < n; i += direction) {
      const double guess = anchor.hold ? anchor.hz : hz + rate * hopSeconds;
      const double reach =
          anchor.hold ? kHoldHz : std::min(kFollowHz + kWidenHzPerSecond * std::max(0.0, unseen - 0.5), kWidestHz);
      double bin = 0.0;
      hz = guess;
      unseen += hopSeconds;
      if (Peak(*frames[i], toBin(guess), static_cast<int>(std::ceil(reach / binHz)), bin)) {
        const double m = toHz(bin);
        measured[i] = m;
        unseen = 0.0;
        if (!anchor.hold) {
          hz += 0.5 * (m - guess);
          rate = std::clamp(rate + 0.01 * (m - guess) / hopSeconds, -80.0, 80.0);
        }
      }
      predicted[i] = hz;
    }
  }

  // A straight line through the measurements near each frame: centred, or
  // only on one side where that fits better, so that a turn of the drift
  // is followed as sharply as a steady drift.
  const int half = std::max(3, static_cast<int>(std::lround(kFitSeconds / hopSeconds)));
  std::vector<double> smooth(predicted);
  std::vector<int> used;
  for (int i = 0; i < n; ++i) {
    double bestSpread = 1e300;
    double sideSpread = 1e300;  // the one-sided fit taken, if any
    // Centred first; a one-sided fit must be clearly better to be taken,
    // and the better of the two sides wins.
    for (int side : {0, -1, 1}) {
      const int from = std::max(0, side > 0 ? i : i - half);
      const int to = std::min(n - 1, side < 0 ? i : i + half);
      used.clear();
      for (int k = from; k <= to; ++k)
        if (!std::isnan(measured[k])) used.push_back(k);
      Line line;
      if (!FitLine(measured, used, i, line)) continue;
      // Drop the worst outliers (noise peaks) and fit again.
      std::vector<int> kept;
      for (int k : used)
        if (std::fabs(measured[k] - line.at(k - i)) <= std::max(4.0, 3.0 * line.spread)) kept.push_back(k);
      if (kept.size() != used.size() && !FitLine(measured, kept, i, line)) continue;
      if (line.spread < (side == 0 ? 1.0 : 0.5) * bestSpread && line.spread < sideSpread) {
        (side == 0 ? bestSpread : sideSpread) = line.spread;
        smooth[i] = line.at(0);
      }
    }
  }
  return smooth;
}

}  // namespace morse
