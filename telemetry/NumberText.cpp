#include "telemetry/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace telemetry {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading digit of a number whose mantissa is
// `intDigits`.`fracDigits` and whose exponent is `exponent`; tells an
// overflow from an underflow when from_chars reports either.
long long Magnitude(std::string_view intDigits, std::string_view fracDigits, long long exponent) {
  const auto firstInt = intDigits.find_first_not_of('0');
  if (firstInt != std::string_view::npos) return static_cast<long long>(intDigits.size() - firstInt) - 1 + exponent;
  const auto firstFrac = fracDigits.find_first_not_of('0');
  if (firstFrac == std::string_view::npos) return std::numeric_limits<long long>::min();
  return -static_cast<long long>(firstFrac) - 1 + exponent;
}

}  // namespace

std::optional<double> LeadingNumber(std::string_view t) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';

  const std::size_t intBegin = i;
  while (i < n && IsDigit(t[i])) ++i;
  const std::string_view intDigits = t.substr(intBegin, i - intBegin);
  std::string_view fracDigits;
  if (i < n && t[i] == '.') {
    const std::size_t fracBegin = ++i;
    while (i < n && IsDigit(t[i])) ++i;
    fracDigits = t.substr(fracBegin, i - fracBegin);
  }
  if (intDigits.empty() && fracDigits.empty()) return 0.0;

  // An exponent letter counts only when digits follow it.
  std::string_view expDigits;
  bool expNegative = false;
  if (i < n && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    std::size_t j = i + 1;
    bool sign = false;
    if (j < n && (t[j] == '+' || t[j] == '-')) sign = t[j++] == '-';
    const std::size_t expBegin = j;
    while (j < n && IsDigit(t[j])) ++j;
    if (j > expBegin) {
      expDigits = t.substr(expBegin, j - expBegin);
      expNegative = sign;
    }
  }

  // Most tokens are short ("4.19v"): with at most 15 digits and a small
  // power of ten, one exact multiplication or division rounds correctly,
  // to the same double from_chars gives.
  if (intDigits.size() + fracDigits.size() <= 15 && expDigits.size() <= 3) {
    std::uint64_t mantissa = 0;
    for (char c : intDigits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    for (char c : fracDigits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    int exponent = 0;
    for (char c : expDigits) exponent = exponent * 10 + (c - '0');
    if (expNegative) exponent = -exponent;
    const int power = exponent - static_cast<int>(fracDigits.size());
    if (power >= -22 && power <= 22) {
      static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      const auto m = static_cast<double>(mantissa);
      const double value = power >= 0 ? m * kPowers[power] : m / kPowers[-power];
      return negative ? -value : value;
    }
  }

  // Rebuild the number in the one form from_chars takes: no "+", "e" for
  // the exponent, at least one digit before the point. Beacon tokens are
  // short, so this stays on the stack.
  const std::size_t length = intDigits.size() + fracDigits.size() + expDigits.size() + 5;
  std::array<char, 64> small{};
  std::string large;
  char* const begin = length <= small.size() ? small.data() : (large.resize(length), large.data());
  char* out = begin;
  const auto put = [&out](std::string_view s) {
    for (char c : s) *out++ = c;
  };
  if (negative) put("-");
  put(intDigits.empty() ? std::string_view("0") : intDigits);
  if (!fracDigits.empty()) {
    put(".");
    put(fracDigits);
  }
  if (!expDigits.empty()) {
    put(expNegative ? "e-" : "e");
    put(expDigits);
  }

  double value = 0.0;
  const std::errc ec = std::from_chars(begin, out, value).ec;
  if (ec == std::errc() && std::isfinite(value)) return value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;

  // Out of range: an overflow is absent, an underflow is a (signed) zero.
  long long exponent = 0;
  for (char c : expDigits) {
    if (exponent > 1'000'000'000'000LL) break;  // far beyond any double
    exponent = exponent * 10 + (c - '0');
  }
  if (expNegative) exponent = -exponent;
  if (Magnitude(intDigits, fracDigits, exponent) < 0) return negative ? -0.0 : 0.0;
  return std::nullopt;
}

namespace {

// Digits and decimal exponent of a number in scientific form ("4.19e+00",
// "-1.5e-07"), read in place.
struct Scientific {
  bool negative;
  char digits[24];
  std::size_t digitCount;
  int exponent;
};

Scientific ReadScientific(const char* begin, const char* end) {
  Scientific s{};
  const char* p = begin;
  s.negative = *p == '-';
  if (s.negative) ++p;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') s.digits[s.digitCount++] = *p;
  ++p;  // 'e'
  const bool negativeExponent = *p == '-';
  ++p;  // the exponent's sign
  for (; p < end; ++p) s.exponent = s.exponent * 10 + (*p - '0');
  if (negativeExponent) s.exponent = -s.exponent;
  return s;
}

char* Put(char* out, const char* from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) *out++ = from[i];
  return out;
}

char* PutZeros(char* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) *out++ = '0';
  return out;
}

}  // namespace

char* WriteNumberText(double value, char* out) {
  if (!std::isfinite(value)) return out;
  // The shortest digits that read back as `value`: when there are at most
  // 15 of them, they are also its rounding to 15 significant digits (every
  // decimal of 15 digits survives the trip through a normal double).
  // Otherwise, and for the less precise subnormal doubles, the scientific
  // form with 15 significant digits does the rounding.
  std::array<char, 40> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  Scientific s = ReadScientific(buf.data(), res.ptr);
  if (s.digitCount > 15 || (value != 0 && std::abs(value) < std::numeric_limits<double>::min())) {
    res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
    s = ReadScientific(buf.data(), res.ptr);
  }
  while (s.digitCount > 1 && s.digits[s.digitCount - 1] == '0') --s.digitCount;
  if (s.digitCount == 1 && s.digits[0] == '0') {  // also for -0
    *out++ = '0';
    return out;
  }
  if (s.negative) *out++ = '-';
  if (s.exponent >= 0) {
    const auto intLength = static_cast<std::size_t>(s.exponent) + 1;
    if (s.digitCount <= intLength) {
      out = Put(out, s.digits, s.digitCount);
      out = PutZeros(out, intLength - s.digitCount);
    } else {
      out = Put(out, s.digits, intLength);
      *out++ = '.';
      out = Put(out, s.digits + intLength, s.digitCount - intLength);
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    out = PutZeros(out, static_cast<std::size_t>(-s.exponent - 1));
    out = Put(out, s.digits, s.digitCount);
  }
  return out;
}

std::string NumberText(double value) {
  std::array<char, kMaxNumberTextSize> text;
  return std::string(text.data(), WriteNumberText(value, text.data()));
}

}  // namespace telemetry
