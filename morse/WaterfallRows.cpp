#include "morse/WaterfallRows.h"

#include <algorithm>
#include <cmath>

namespace morse {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Bins of about 3 to 6 Hz whatever the rate, near the columns' 5 Hz: a
// tone shows where it is, and the window (up to a fifth of a second) still
// keeps the rows of a tenth of a second apart.
std::size_t FftSize(double sampleRate) {
  std::size_t n = 256;
  while (static_cast<double>(n) * 6.0 < sampleRate) n *= 2;
  return n;
}

}  // namespace

WaterfallRows::WaterfallRows(double sampleRate)
    : sampleRate_(sampleRate),
      fft_(FftSize(sampleRate)),
      hop_(static_cast<std::size_t>(std::lround(sampleRate * kRowSeconds))),
      window_(fft_.size()),
      history_(fft_.size(), 0.0f),
      buffer_(fft_.size()) {
  const std::size_t n = fft_.size();
  for (std::size_t i = 0; i < n; ++i)
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n)));
}

double WaterfallRows::columnHz(int column) {
  return kLowHz + (kHighHz - kLowHz) * (static_cast<double>(column) + 0.5) / kColumns;
}

void WaterfallRows::feed(const float* samples, std::size_t count, std::vector<std::vector<float>>& rows) {
  const std::size_t n = history_.size();
  while (count > 0) {
    // Up to the next row's end, into the sliding history.
    const std::size_t take = std::min(count, hop_ - sinceRow_);
    if (take >= n) {
      std::copy(samples + take - n, samples + take, history_.begin());
    } else {
      std::move(history_.begin() + static_cast<std::ptrdiff_t>(take), history_.end(), history_.begin());
      std::copy(samples, samples + take, history_.end() - static_cast<std::ptrdiff_t>(take));
    }
    sinceRow_ += take;
    samples += take;
    count -= take;
    if (sinceRow_ == hop_) {
      sinceRow_ = 0;
      rows.emplace_back();
      row(rows.back());
    }
  }
}

void WaterfallRows::row(std::vector<float>& out) {
  const std::size_t n = history_.size();
  for (std::size_t i = 0; i < n; ++i) buffer_[i] = {history_[i] * window_[i], 0.0f};
  fft_.transform(buffer_.data());
  // Power of a full-scale sine through the Hann window: (n/4)^2.
  const double reference = static_cast<double>(n) * static_cast<double>(n) / 16.0;
  const double binHz = sampleRate_ / static_cast<double>(n);
  out.assign(kColumns, -120.0f);
  for (int c = 0; c < kColumns; ++c) {
    const double from = kLowHz + (kHighHz - kLowHz) * c / kColumns;
    const double to = kLowHz + (kHighHz - kLowHz) * (c + 1) / kColumns;
    // The strongest bin touching the column, so a narrow tone keeps its
    // height in columns narrower than a bin.
    auto first = static_cast<std::size_t>(std::floor(from / binHz + 0.5));
    auto last = static_cast<std::size_t>(std::floor(to / binHz + 0.5));
    last = std::max(first, std::min(last, n / 2));
    double power = 0.0;
    for (std::size_t b = first; b <= last; ++b) power = std::max(power, static_cast<double>(std::norm(buffer_[b])));
    out[static_cast<std::size_t>(c)] = static_cast<float>(10.0 * std::log10(power / reference + 1e-12));
  }
}

}  // namespace morse
