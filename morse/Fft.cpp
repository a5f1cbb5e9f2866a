/*
 * Computes an in-place forward radix-2 FFT: the constructor builds size/2 twiddle factors and a
 * bit-reversal table once, and transform permutes the data by that table, then runs log2(size)
 * butterfly stages over it.
 */
#include "morse/Fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace morse {

Fft::Fft(std::size_t size) : size_(size), twiddles_(size / 2), reversed_(size) {
  // size & (size - 1) clears the lowest set bit, so it is zero only for a power of 2; sizes 0 and
  // 1 are refused.
  if (size < 2 || (size & (size - 1)) != 0) throw std::invalid_argument("FFT size must be a power of 2");
  const double pi = std::acos(-1.0);
  for (std::size_t k = 0; k < size / 2; ++k) {
    const double angle = -2.0 * pi * static_cast<double>(k) / static_cast<double>(size);
    twiddles_[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
  }
  int bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  for (std::size_t i = 0; i < size; ++i) {
    std::size_t r = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
    reversed_[i] = r;
  }
}

void Fft::transform(std::complex<float>* data) const {
  for (std::size_t i = 0; i < size_; ++i)
    if (i < reversed_[i]) std::swap(data[i], data[reversed_[i]]);
  for (std::size_t half = 1; half < size_; half *= 2) {
    // Blocks of 2*half points take every step-th twiddle: size 8 with half 2 gives step 2, so
    // angles k = 0 and 2.
    const std::size_t step = size_ / (2 * half);
    for (std::size_t start = 0; start < size_; start += 2 * half) {
      for (std::size_t k = 0; k < half; ++k) {
        const std::complex<float> t = twiddles_[k * step] * data[start + k + half];
        data[start + k + half] = data[start + k] - t;
        data[start + k] += t;
      }
    }
  }
}

}  // namespace morse
