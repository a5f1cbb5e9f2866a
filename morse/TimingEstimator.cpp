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

// Blackman-windowed sinc, 45 Hz cut-off, about 70 Hz wide transition: a
// keyed tone passes with its edges (35 WPM dots are 34 ms long), another
// station 120 Hz off does not. Zero phase: the output is aligned with the
// input.
std::vector<std::complex<float>> LowPass(const std::vector<std::complex<float>>& x, double rate) {
  const double pi = std::acos(-1.0);
  const int half = std::max(4, static_cast<int>(std::lround(0.04 * rate)));
  const double cutoff = 45.0 / rate;
  std::vector<float> taps(static_cast<std::size_t>(2 * half + 1));
  double sum = 0.0;
  for (int k = -half; k <= half; ++k) {
    const double sinc = k == 0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * k) / (pi * k);
    const double u = static_cast<double>(k + half) / (2 * half);
    const double window = 0.42 - 0.5 * std::cos(2.0 * pi * u) + 0.08 * std::cos(4.0 * pi * u);
    taps[static_cast<std::size_t>(k + half)] = static_cast<float>(sinc * window);
    sum += sinc * window;
  }
  for (float& t : taps) t = static_cast<float>(t / sum);
  const auto n = static_cast<long>(x.size());
  std::vector<std::complex<float>> y(x.size());
  for (long m = 0; m < n; ++m) {
    std::complex<float> acc = 0.0f;
    for (long k = std::max(-static_cast<long>(half), -m); k <= half && m + k < n; ++k)
      acc += taps[static_cast<std::size_t>(k + half)] * x[static_cast<std::size_t>(m + k)];
    y[static_cast<std::size_t>(m)] = acc;
  }
  return y;
}

}  // namespace

std::vector<KeyingGrid> EstimateTiming(const std::vector<std::complex<float>>& baseband, double rate) {
  std::vector<KeyingGrid> grids;
  const std::size_t n = baseband.size();
  const int half = std::max(2, static_cast<int>(std::lround(0.016 * rate)));
  if (n < static_cast<std::size_t>(8 * half)) return grids;

  // Edge strength: the change of power across each sample boundary,
  // averaged over 16 ms on each side, after a low-pass that keeps a
  // station 120 Hz away (and its keying) out.
  const std::vector<std::complex<float>> narrow = LowPass(baseband, rate);
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t m = 0; m < n; ++m) prefix[m + 1] = prefix[m] + std::norm(narrow[m]);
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
  const auto highK = std::min(size / 2 - 1, static_cast<std::size_t>(std::ceil(highF * size)));
  if (lowK < 8 || highK <= lowK) return grids;
  // The comb is a narrow line; the envelope's own rhythm and the noise make
  // a broad hump under it, strongest at low rates. Each bin is weighed
  // against its neighbourhood (a few percent either side) so the hump does
  // not win.
  const std::size_t top = std::min(size / 2 - 1, highK + highK / 8 + 8);
  std::vector<double> magnitude(top + 1), running(top + 2, 0.0);
  for (std::size_t k = 0; k <= top; ++k) {
    magnitude[k] = std::abs(spectrum[k]);
    running[k + 1] = running[k] + magnitude[k];
  }
  auto ratioAt = [&](std::size_t k) {
    const std::size_t gap = 3;
    const std::size_t width = std::max<std::size_t>(12, k / 12);
    const std::size_t a = k > width ? k - width : 0;
    const std::size_t b = std::min(top, k + width);
    double sum = 0.0;
    std::size_t count = 0;
    if (k > a + gap) {
      sum += running[k - gap + 1] - running[a];
      count += k - gap + 1 - a;
    }
    if (b > k + gap) {
      sum += running[b + 1] - running[k + gap];
      count += b + 1 - (k + gap);
    }
    const double floor = count ? sum / static_cast<double>(count) : 1.0;
    return magnitude[k] / std::max(floor, 1e-30);
  };
  std::size_t bestK = lowK;
  double bestRatio = 0.0;
  for (std::size_t k = lowK; k <= highK; ++k) {
    const double r = ratioAt(k);
    if (r > bestRatio) {
      bestRatio = r;
      bestK = k;
    }
  }
  const double binF = 1.0 / static_cast<double>(size);

  auto gridAt = [&](std::size_t k, double ratio) {
    const double f = static_cast<double>(k) * binF;
    const double refined = Refine(edges, f - 1.5 * binF, f + 1.5 * binF);
    const std::complex<double> c = Comb(edges, refined);
    KeyingGrid grid;
    grid.dot = 1.0 / refined;
    grid.strength = ratio;
    const double twoPi = 2.0 * std::acos(-1.0);
    grid.origin = std::fmod(-std::arg(c) / twoPi * grid.dot + 2.0 * grid.dot, grid.dot);
    return grid;
  };
  grids.push_back(gridAt(bestK, bestRatio));
  // A comb of spacing d also fits d/2 and d/3, and at low SNR the noise may
  // favour either: the other spacings that stand out at all are candidates
  // too, and the likelihood of the decoded line chooses.
  for (double multiple : {2.0, 3.0, 0.5, 1.0 / 3.0}) {
    const double centre = static_cast<double>(bestK) / multiple;
    if (centre < static_cast<double>(lowK) || centre > static_cast<double>(highK)) continue;
    const auto c = static_cast<std::size_t>(std::lround(centre));
    std::size_t k = c;
    for (std::size_t j = c - 1; j <= c + 1; ++j)
      if (j >= lowK && j <= highK && ratioAt(j) > ratioAt(k)) k = j;
    const double r = ratioAt(k);
    if (r > 1.5) grids.push_back(gridAt(k, r));
  }
  return grids;
}

}  // namespace morse
