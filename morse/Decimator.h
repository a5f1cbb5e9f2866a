#pragma once

#include <cstddef>
#include <vector>

namespace morse {

// Brings any input rate from 8 kHz up down to 4 to 6 kHz, early, so that
// everything after it runs on few samples. A windowed-sinc low-pass keeps
// 0 to 1600 Hz and stops whatever would fold back below 1600 Hz; only the
// kept output samples are computed.
class Decimator {
 public:
  explicit Decimator(double inputRate);
  int factor() const { return factor_; }
  double outputRate() const { return outputRate_; }
  // How far the output lags the input (half the filter).
  double delaySeconds() const { return delaySeconds_; }
  // Appends the output samples that `count` more input samples complete.
  void process(const float* input, std::size_t count, std::vector<float>& output);

 private:
  int factor_;
  double outputRate_;
  double delaySeconds_ = 0.0;
  std::vector<float> taps_;
  std::vector<float> pending_;  // input not yet consumed, at least taps-1 samples of history
  std::size_t next_ = 0;        // start in pending_ of the next output's window
};

}  // namespace morse
