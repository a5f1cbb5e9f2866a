#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "morse/Fft.h"

namespace morse {

// Power spectra of the band a CW signal sits in, one row every tenth of a
// second, for the waterfall: columns of equal width from kLowHz to kHighHz,
// in dB relative to full scale.
class WaterfallRows {
 public:
  static constexpr double kLowHz = 300.0;
  static constexpr double kHighHz = 1500.0;
  static constexpr int kColumns = 240;  // 5 Hz each
  static constexpr double kRowSeconds = 0.1;

  explicit WaterfallRows(double sampleRate);

  // Adds samples; the rows they complete are appended to `rows`.
  void feed(const float* samples, std::size_t count, std::vector<std::vector<float>>& rows);

  // The frequency at the centre of column `column`.
  static double columnHz(int column);

 private:
  void row(std::vector<float>& out);

  double sampleRate_;
  morse::Fft fft_;
  std::size_t hop_;
  std::vector<float> window_;   // Hann
  std::vector<float> history_;  // the newest fft_.size() samples, oldest first
  std::size_t sinceRow_ = 0;
  std::vector<std::complex<float>> buffer_;
};

}  // namespace morse
