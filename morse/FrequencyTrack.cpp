#include "morse/FrequencyTrack.h"

#include <algorithm>
#include <cmath>

namespace morse {

namespace {

constexpr double kFollowHz = 25.0;
constexpr double kHoldHz = 30.0;
constexpr float kMeasure = 6.0f;
constexpr double kFitSeconds = 1.5;  // half width of the local fit

// The strongest peak within `span` bins of `centre`, refined between bins.
bool Peak(const SpectrumFrame& f, double centre, int span, double& bin) {
  const int n = static_cast<int>(f.power.size());
  const int c = static_cast<int>(std::lround(centre));
  const int low = std::max(1, c - span);
  const int high = std::min(n - 2, c + span);
  if (low > high) return false;
  int best = low;
  for (int b = low; b <= high; ++b)
    if (f.power[b] > f.power[best]) best = b;
  if (!(f.power[best] > kMeasure * std::max(f.noise, 1e-20f))) return false;
  const double l = std::log(std::max(f.power[best - 1], 1e-20f));
  const double m = std::log(std::max(f.power[best], 1e-20f));
  const double r = std::log(std::max(f.power[best + 1], 1e-20f));
  const double d = l - 2.0 * m + r;
  bin = best + (d < 0.0 ? std::clamp(0.5 * (l - r) / d, -0.5, 0.5) : 0.0);
  return true;
}

}  // namespace

std::vector<double> FollowTone(const std::vector<const SpectrumFrame*>& frames, const ToneAnchor& anchor, double binHz,
                               int firstBin, double hopSeconds) {
  const int n = static_cast<int>(frames.size());
  std::vector<double> predicted(n, anchor.hz);
  std::vector<double> measured(n, std::nan(""));
  if (n == 0) return predicted;
  const int span = static_cast<int>(std::ceil((anchor.hold ? kHoldHz : kFollowHz) / binHz));
  const auto toBin = [&](double hz) { return hz / binHz - firstBin; };
  const auto toHz = [&](double bin) { return (bin + firstBin) * binHz; };

  // An alpha-beta follower, run from the anchor outwards in each direction.
  for (int direction : {-1, 1}) {
    double hz = anchor.hz;
    double rate = anchor.hold ? 0.0 : anchor.rate * direction;
    for (int i = std::clamp(anchor.frame, 0, n - 1); i >= 0 && i < n; i += direction) {
      const double guess = anchor.hold ? anchor.hz : hz + rate * hopSeconds;
      double bin = 0.0;
      hz = guess;
      const double centre = toBin(anchor.hold ? anchor.hz : guess);
      if (Peak(*frames[i], centre, span, bin)) {
        const double m = toHz(bin);
        measured[i] = m;
        if (!anchor.hold) {
          hz += 0.3 * (m - guess);
          rate = std::clamp(rate + 0.03 * (m - guess) / hopSeconds, -80.0, 80.0);
        }
      }
      predicted[i] = hz;
    }
  }

  // Local weighted straight-line fit through the measurements.
  const int half = std::max(2, static_cast<int>(std::lround(kFitSeconds / hopSeconds)));
  std::vector<double> smooth(n);
  for (int i = 0; i < n; ++i) {
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (int k = std::max(0, i - half); k <= std::min(n - 1, i + half); ++k) {
      if (std::isnan(measured[k])) continue;
      // Outliers beyond the follow window of the prediction are someone else.
      if (std::fabs(measured[k] - predicted[k]) > kFollowHz) continue;
      const double w = 1.0 - std::fabs(static_cast<double>(k - i)) / (half + 1);
      const double x = k - i;
      sw += w;
      sx += w * x;
      sy += w * measured[k];
      sxx += w * x * x;
      sxy += w * x * measured[k];
      ++count;
    }
    if (count < 4) {
      smooth[i] = predicted[i];
      continue;
    }
    const double det = sw * sxx - sx * sx;
    // Value of the fitted line at x = 0 (this frame).
    smooth[i] = det > 1e-9 ? (sy * sxx - sx * sxy) / det : sy / sw;
  }
  return smooth;
}

}  // namespace morse
