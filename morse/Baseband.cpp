/*
 * Mixes audio down to complex baseband around a tone whose frequency changes over time, given per
 * frame. Each block of samples is multiplied by a rotating oscillator and averaged, which
 * decimates to about 500 samples per second.
 */
#include "morse/Baseband.h"

#include <algorithm>
#include <cmath>

namespace morse {

Baseband MixDown(const std::vector<float>& audio, double audioRate, double audioStart,
                 const std::vector<double>& frameTimes, const std::vector<double>& frameHz) {
  Baseband out;
  // Example: 48000 Hz gives factor 96 and a 500 Hz rate; below 250 Hz the factor stays 1.
  out.factor = std::max(1, static_cast<int>(std::lround(audioRate / 500.0)));
  out.rate = audioRate / out.factor;
  // A trailing partial block is dropped.
  const std::size_t count = audio.size() / static_cast<std::size_t>(out.factor);
  out.samples.resize(count);
  if (frameHz.empty()) return out;
  const double twoPi = 2.0 * std::acos(-1.0);
  double phase = 0.0;
  std::size_t frame = 0;
  std::size_t n = 0;
  for (std::size_t m = 0; m < count; ++m) {
    // The frequency changes slowly: one value per block, interpolated
    // between frame centres.
    const double t = audioStart + (static_cast<double>(n) + out.factor / 2.0) / audioRate;
    while (frame + 1 < frameTimes.size() && frameTimes[frame + 1] <= t) ++frame;
    double hz = frameHz[frame];
    if (frame + 1 < frameTimes.size() && t > frameTimes[frame]) {
      const double u = (t - frameTimes[frame]) / (frameTimes[frame + 1] - frameTimes[frame]);
      hz += std::clamp(u, 0.0, 1.0) * (frameHz[frame + 1] - frameHz[frame]);
    }
    const double step = twoPi * hz / audioRate;
    // Each step turns the oscillator by -step, so the tone is moved to 0 Hz.
    const std::complex<double> rotate(std::cos(step), -std::sin(step));
    std::complex<double> osc(std::cos(phase), -std::sin(phase));
    std::complex<double> sum = 0.0;
    for (int k = 0; k < out.factor; ++k, ++n) {
      sum += static_cast<double>(audio[n]) * osc;
      osc *= rotate;
    }
    // The phase carries across blocks so the oscillator stays continuous as the frequency changes.
    phase = std::fmod(phase + step * out.factor, twoPi);
    // The block average acts as the low-pass filter before decimation.
    out.samples[m] = std::complex<float>(sum / static_cast<double>(out.factor));
  }
  return out;
}

}  // namespace morse
