#pragma once

#include <complex>
#include <vector>

namespace morse {

// The keying grid of a machine-keyed transmission: every key edge falls on
// origin + k * dot (in baseband samples).
struct KeyingGrid {
  double dot = 0.0;
  double origin = 0.0;
  double strength = 0.0;  // how strongly the edges line up (relative)
};

// Speeds from 10 to 35 WPM: the edges of the envelope form a comb whose
// spacing is the dot length. Returns the strongest spacing and, since a comb
// of spacing d also fits d/2 and d/3, the longer spacings that fit nearly as
// well, strongest first.
std::vector<KeyingGrid> EstimateTiming(const std::vector<std::complex<float>>& baseband, double rate);

}  // namespace morse
