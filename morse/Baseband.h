#pragma once

#include <complex>
#include <vector>

namespace morse {

// The tone moved to 0 Hz along its track and summed over short blocks
// (integrate and dump, about 2 ms): every later statistic is a coherent sum
// of these, so nothing is lost, and the rest runs at about 500 samples per
// second.
struct Baseband {
  std::vector<std::complex<float>> samples;
  double rate = 0.0;  // samples per second
  int factor = 1;     // decimated samples per baseband sample
};

// `audio` at `audioRate`; `frameTimes`/`frameHz` give the tone over time on
// the same clock, with `audioStart` the time of audio[0].
Baseband MixDown(const std::vector<float>& audio, double audioRate, double audioStart,
                 const std::vector<double>& frameTimes, const std::vector<double>& frameHz);

}  // namespace morse
