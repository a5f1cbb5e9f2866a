#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace morse {

// In-place radix-2 FFT (forward, no scaling). The size must be a power of 2.
// Twiddles and the bit-reversal table are computed once per size.
class Fft {
 public:
  explicit Fft(std::size_t size);
  std::size_t size() const { return size_; }
  void transform(std::complex<float>* data) const;

 private:
  std::size_t size_;
  std::vector<std::complex<float>> twiddles_;
  std::vector<std::size_t> reversed_;
};

}  // namespace morse
