#include "morse/TimingEstimator.h"

#include <algorithm>
#include <cmath>

#include "morse/Fft.h"

namespace morse {

namespace {

constexpr double kMinWpm = 9.5;
constexpr double kMaxWpm = 36.5;

// |sum g[m] e^{-2 pi i m f}| and its phase, f in cycles per sample.
std::complex<double> Comb(const std::vector<float>& g, double f) {
  const double twoPi = 2.0 * std::acos(-1.0);
  const std::complex<double> step(std::cos(twoPi * f), -std::sin(twoPi * f));
  std::complex<double> rot = 1.0;
  std::complex<double> sum = 0.0;
  for (std::size_t m = 0; m < g.size(); ++m) {
    sum += static_cast<double>(g[m]) * rot;
    rot *= step;
    // Keep the rotor on the unit circle.
    if ((m & 1023) == 1023) rot /= std::abs(rot);
  }
  return sum;
}

// Golden-section search for the comb's maximum in [low, high].
double Refine(const std::vector<float>& g, double low, double high) {
  const double ratio = 0.6180339887498949;
  double a = low, b = high;
  double c = b - ratio * (b - a), d = a + ratio * (b - a);
  double fc = std::abs(Comb(g, c)), fd = std::abs(Comb(g, d));
  for (int i = 0; i < 24; ++i) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = std::abs(Comb(g, c));
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = std::abs(Comb(g, d));
    }
  }
  return (a + b) / 2.0;
}

}  // namespace

std::vector<KeyingGrid> EstimateTiming(const std::vector<std::complex<float>>& baseband, double rate) {
  std::vector<KeyingGrid> grids;
  const std::size_t n = baseband.size();
  const int half = std::max(2, static_cast<int>(std::lround(0.016 * rate)));
  if (n < static_cast<std::size_t>(8 * half)) return grids;

  // Edge strength: the change of power across each sample boundary,
  // averaged over 16 ms on each side.
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t m = 0; m < n; ++m) prefix[m + 1] = prefix[m] + std::norm(baseband[m]);
  std::vector<float> edges(n, 0.0f);
  double mean = 0.0;
  for (std::size_t m = static_cast<std::size_t>(half); m + half <= n; ++m) {
    const double after = prefix[m + half] - prefix[m];
    const double before = prefix[m] - prefix[m - half];
    edges[m] = static_cast<float>(std::fabs(after - before));
    mean += edges[m];
  }
  mean /= static_cast<double>(n);
  for (float& e : edges) e -= static_cast<float>(mean);

  // Coarse look over all speeds through one FFT.
  std::size_t size = 1;
  while (size < 2 * n) size *= 2;
  std::vector<std::complex<float>> spectrum(size);
  for (std::size_t m = 0; m < n; ++m) spectrum[m] = edges[m];
  Fft(size).transform(spectrum.data());
  const double lowF = (kMinWpm / 1.2) / rate;  // cycles per sample
  const double highF = (kMaxWpm / 1.2) / rate;
  const auto lowK = static_cast<std::size_t>(std::floor(lowF * size));
  const auto highK = static_cast<std::size_t>(std::ceil(highF * size));
  std::size_t bestK = lowK;
  for (std::size_t k = lowK; k <= highK && k < size / 2; ++k)
    if (std::abs(spectrum[k]) > std::abs(spectrum[bestK])) bestK = k;
  const double binF = 1.0 / static_cast<double>(size);

  auto gridAt = [&](double f) {
    const double refined = Refine(edges, std::max(f - 1.5 * binF, lowF * 0.98), std::min(f + 1.5 * binF, highF * 1.02));
    const std::complex<double> c = Comb(edges, refined);
    KeyingGrid grid;
    grid.dot = 1.0 / refined;
    grid.strength = std::abs(c);
    const double twoPi = 2.0 * std::acos(-1.0);
    grid.origin = std::fmod(-std::arg(c) / twoPi * grid.dot + 2.0 * grid.dot, grid.dot);
    return grid;
  };
  const KeyingGrid best = gridAt(static_cast<double>(bestK) * binF);
  grids.push_back(best);
  // The true dot may be 2 or 3 times the comb's spacing.
  for (int multiple : {2, 3}) {
    const double f = 1.0 / (best.dot * multiple);
    if (f < lowF * 0.98) break;
    const KeyingGrid longer = gridAt(f);
    if (longer.strength > 0.35 * best.strength) grids.push_back(longer);
  }
  return grids;
}

}  // namespace morse
