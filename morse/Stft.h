#pragma once

#include <cstddef>
#include <vector>

#include "morse/Fft.h"

namespace morse {

// Power spectrum of one short stretch of the decimated signal, limited to
// the band where the tone may be.
struct StftFrame {
  double time = 0.0;         // seconds of the window's centre, on the decimated clock
  std::vector<float> power;  // bins firstBin() .. firstBin()+size-1
  float noise = 0.0f;        // noise power per bin, from the band's median
};

// Hann-windowed short-time spectra, 512 points, a new frame every 128
// samples (32 ms at 4 kHz): fine enough in frequency (8 to 12 Hz bins) to
// tell stations 120 Hz apart, and quick enough to see each dot.
// The bin of the strongest of `power[low..high]` (kept one bin inside the
// ends), refined between bins by a parabola through the log powers of the
// peak and its neighbours; `peak` is its power.
double RefinedPeakBin(const std::vector<float>& power, int low, int high, float& peak);

class Stft {
 public:
  explicit Stft(double rate);
  double binHz() const { return binHz_; }
  int firstBin() const { return firstBin_; }
  int binCount() const { return binCount_; }
  double hopSeconds() const { return hop_ / rate_; }
  // Appends the frames that `count` more samples complete.
  void process(const float* samples, std::size_t count, std::vector<StftFrame>& frames);

 private:
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kHop = 128;
  double rate_;
  double hop_ = kHop;
  double binHz_;
  int firstBin_;
  int binCount_;
  Fft fft_;
  std::vector<float> window_;
  std::vector<float> pending_;
  long long consumed_ = 0;  // decimated samples dropped from pending_ so far
  std::vector<std::complex<float>> work_;
  std::vector<float> sorted_;
};

}  // namespace morse
