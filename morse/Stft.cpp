#include "morse/Stft.h"

#include <algorithm>
#include <cmath>

namespace morse {

namespace {
// The tone is looked for from 300 to 1500 Hz; the margins let a tracked
// tone drift a little beyond and keep the noise estimate fair at the edges.
constexpr double kLowHz = 250.0;
constexpr double kHighHz = 1650.0;
}  // namespace

double RefinedPeakBin(const std::vector<float>& power, int low, int high, float& peak) {
  low = std::max(low, 1);
  high = std::min(high, static_cast<int>(power.size()) - 2);
  int best = low;
  for (int b = low; b <= high; ++b)
    if (power[b] > power[best]) best = b;
  peak = power[best];
  const double l = std::log(std::max(power[best - 1], 1e-20f));
  const double c = std::log(std::max(power[best], 1e-20f));
  const double r = std::log(std::max(power[best + 1], 1e-20f));
  const double d = l - 2.0 * c + r;
  return best + (d < 0.0 ? std::clamp(0.5 * (l - r) / d, -0.5, 0.5) : 0.0);
}

Stft::Stft(double rate) : rate_(rate), fft_(kSize), window_(kSize), work_(kSize) {
  binHz_ = rate / static_cast<double>(kSize);
  firstBin_ = static_cast<int>(std::floor(kLowHz / binHz_));
  const int last = std::min(static_cast<int>(kSize / 2) - 1, static_cast<int>(std::ceil(kHighHz / binHz_)));
  binCount_ = last - firstBin_ + 1;
  const double pi = std::acos(-1.0);
  for (std::size_t i = 0; i < kSize; ++i)
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(i) + 0.5) / kSize));
}

void Stft::process(const float* samples, std::size_t count, std::vector<StftFrame>& frames) {
  pending_.insert(pending_.end(), samples, samples + count);
  std::size_t start = 0;
  while (start + kSize <= pending_.size()) {
    for (std::size_t i = 0; i < kSize; ++i) work_[i] = {pending_[start + i] * window_[i], 0.0f};
    fft_.transform(work_.data());
    StftFrame frame;
    frame.time = (static_cast<double>(consumed_ + static_cast<long long>(start)) + kSize / 2.0) / rate_;
    frame.power.resize(static_cast<std::size_t>(binCount_));
    for (int b = 0; b < binCount_; ++b) frame.power[b] = std::norm(work_[static_cast<std::size_t>(firstBin_ + b)]);
    // A tone or two fill few bins, so the median is noise; the median of
    // an exponential power is ln 2 times its mean.
    sorted_ = frame.power;
    std::nth_element(sorted_.begin(), sorted_.begin() + binCount_ / 2, sorted_.end());
    frame.noise = sorted_[static_cast<std::size_t>(binCount_ / 2)] / 0.6931f;
    frames.push_back(std::move(frame));
    start += kHop;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
  consumed_ += static_cast<long long>(start);
}

}  // namespace morse
