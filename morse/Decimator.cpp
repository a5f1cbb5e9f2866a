/*
 * Low-pass filters audio and keeps one sample in every factor, with the factor fixed from the
 * input rate. The constructor builds a unity-gain Blackman-windowed sinc; process appends input to
 * pending_, emits one output per factor inputs and carries the unconsumed tail into the next call.
 */
#include "morse/Decimator.h"

#include <algorithm>
#include <cmath>

namespace morse {

namespace {
constexpr double kPassHz = 1600.0;
}

Decimator::Decimator(double inputRate) {
  // 48000 Hz gives a factor of 12 and 4000 Hz out; 44100 Hz gives 11 and about 4009 Hz out.
  factor_ = std::max(1, static_cast<int>(std::floor(inputRate / 4000.0)));
  outputRate_ = inputRate / factor_;
  if (factor_ == 1) {
    taps_ = {1.0f};
    return;
  }
  // Blackman window: about 74 dB stop band over a transition of 5.5 rate/taps.
  const double transition = std::max(400.0, outputRate_ - 2.0 * kPassHz);
  // At 48 kHz the transition is 800 Hz, the ceiling gives 330, and |1 makes it 331: an odd count,
  // so the centre tap sits 165 samples in.
  int count = static_cast<int>(std::ceil(5.5 * inputRate / transition)) | 1;
  const double cutoff = (outputRate_ / 2.0) / inputRate;  // cycles per input sample
  const double pi = std::acos(-1.0);
  taps_.resize(static_cast<std::size_t>(count));
  double sum = 0.0;
  const int mid = count / 2;
  delaySeconds_ = mid / inputRate;
  for (int i = 0; i < count; ++i) {
    const int k = i - mid;
    const double sinc = k == 0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * k) / (pi * k);
    const double x = 2.0 * pi * i / (count - 1);
    const double window = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    taps_[i] = static_cast<float>(sinc * window);
    sum += sinc * window;
  }
  // Unity gain at 0 Hz.
  for (float& t : taps_) t = static_cast<float>(t / sum);
  pending_.assign(taps_.size() - 1, 0.0f);
}

void Decimator::process(const float* input, std::size_t count, std::vector<float>& output) {
  pending_.insert(pending_.end(), input, input + count);
  const std::size_t length = taps_.size();
  while (next_ + length <= pending_.size()) {
    const float* x = pending_.data() + next_;
    float acc = 0.0f;
    for (std::size_t k = 0; k < length; ++k) acc += taps_[k] * x[k];
    output.push_back(acc);
    next_ += static_cast<std::size_t>(factor_);
  }
  // Keeps the unconsumed input; next_ restarts at its front.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
}

}  // namespace morse
