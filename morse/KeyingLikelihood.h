#pragma once

#include <complex>
#include <vector>

#include "morse/TimingEstimator.h"

namespace morse {

// Matched filter and soft decision for one dot: the coherent sum of the
// baseband over each dot-long block of the keying grid, one block starting
// at every quarter dot, and the log-likelihood ratio of "tone present"
// against "noise only" for a noncoherent receiver (Rician against Rayleigh).
class KeyingLikelihood {
 public:
  KeyingLikelihood(const std::vector<std::complex<float>>& baseband, const KeyingGrid& grid);

  int positions() const { return static_cast<int>(energy_.size()); }
  double quarter() const { return grid_.dot / 4.0; }
  // Baseband sample where quarter position p begins.
  double sampleAt(int p) const { return base_ + p * quarter(); }
  // |sum|^2 / samples of the block starting at p: noise alone gives the
  // noise power per sample on average.
  double energy(int p) const { return energy_[static_cast<std::size_t>(p)]; }
  double blockSamples() const { return grid_.dot; }

  // Key-down tone power per baseband sample, from the blocks that stand out
  // of the noise; false when too few do.
  bool estimateTone(double noise, double& tone) const;
  // Per-position log-likelihood ratios for a tone power that may vary
  // along the line (fading).
  std::vector<float> dotScores(const std::vector<double>& tonePower, double noise) const;

 private:
  KeyingGrid grid_;
  double base_ = 0.0;
  std::vector<double> energy_;
  std::vector<double> magnitude_;  // |sum| of each block
  std::vector<double> length_;     // samples in each block (after rounding)
};

}  // namespace morse
