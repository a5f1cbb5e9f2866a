/*
 * Sums the baseband coherently over one dot-long block at each quarter-dot position of the keying
 * grid, using complex prefix sums, and keeps each block's magnitude, length and energy.
 * estimateTone picks the key-down level out of those energies, and dotScores turns a tone power
 * per position into log-likelihood ratios through a polynomial ln I0.
 */
#include "morse/KeyingLikelihood.h"

#include <algorithm>
#include <cmath>

namespace morse {

namespace {

// ln I0(x), the Bessel function that weighs the unknown carrier phase.
double LogBesselI0(double x) {
  x = std::fabs(x);
  // I0 is approximated by a polynomial in (x/3.75)^2 below 3.75. Above that, it is e^x/sqrt(x)
  // times a polynomial in 3.75/x, taken in logs so that large x cannot overflow.
  if (x < 3.75) {
    const double t = (x / 3.75) * (x / 3.75);
    return std::log(
        1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  const double t = 3.75 / x;
  const double poly =
      0.39894228 +
      t * (0.01328592 +
           t * (0.00225319 +
                t * (-0.00157565 +
                     t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return x - 0.5 * std::log(x) + std::log(poly);
}

}  // namespace

KeyingLikelihood::KeyingLikelihood(const std::vector<std::complex<float>>& baseband, const KeyingGrid& grid)
    : grid_(grid) {
  const std::size_t n = baseband.size();
  std::vector<std::complex<double>> prefix(n + 1);
  for (std::size_t m = 0; m < n; ++m) prefix[m + 1] = prefix[m] + std::complex<double>(baseband[m]);
  const double q = grid.dot / 4.0;
  // fmod puts the first block at the earliest quarter position in step with origin: origin 25 and
  // dot 40 give q 10 and base 5.
  base_ = std::fmod(grid.origin, q);
  for (int p = 0;; ++p) {
    const double start = base_ + p * q;
    const auto a = static_cast<std::size_t>(std::lround(start));
    const auto b = static_cast<std::size_t>(std::lround(start + grid.dot));
    // Stops at the first block that would run past the end or would round to no samples.
    if (b > n || b <= a) break;
    const std::complex<double> sum = prefix[b] - prefix[a];
    const double length = static_cast<double>(b - a);
    magnitude_.push_back(std::abs(sum));
    length_.push_back(length);
    energy_.push_back(std::norm(sum) / length);
  }
}

bool KeyingLikelihood::estimateTone(double noise, double& tone) const {
  if (energy_.size() < 16) return false;
  std::vector<double> sorted = energy_;
  std::sort(sorted.begin(), sorted.end());
  // Tone: the blocks well above noise; half the 95th percentile keeps the
  // faded key-down blocks in.
  const double high = sorted[sorted.size() * 95 / 100];
  // The threshold is the higher of eight times the noise and 30% of the 95th percentile.
  const double threshold = std::max(8.0 * noise, 0.3 * high);
  std::vector<double> on;
  for (double e : sorted)
    if (e > threshold) on.push_back(e);
  if (on.size() < 8) return false;
  const double median = on[on.size() / 2];
  // A key-down block's energy is noise plus dot times the tone power, since |sum|^2 of dot
  // coherent samples is divided by dot. Taking off the noise and dividing by dot therefore gives
  // power per sample.
  tone = (median - noise) / grid_.dot;
  // A dot must stand well out of the noise to be told apart at all.
  return tone * grid_.dot / noise > 4.0;
}

std::vector<float> KeyingLikelihood::dotScores(const std::vector<double>& tonePower, double noise) const {
  std::vector<float> scores(energy_.size());
  for (std::size_t p = 0; p < energy_.size(); ++p) {
    const double a2 = std::max(tonePower[p], 1e-30);
    const double a = std::sqrt(a2);
    // This is the Rician over Rayleigh log density: -L*A^2/N for the energy the tone would add,
    // plus ln I0(2*A*|sum|/N) for how well the measured magnitude agrees. tonePower is read at
    // every position.
    scores[p] = static_cast<float>(-length_[p] * a2 / noise + LogBesselI0(2.0 * a * magnitude_[p] / noise));
  }
  return scores;
}

}  // namespace morse
