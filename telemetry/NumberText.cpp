#include "telemetry/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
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

std::string NumberText(double value) {
  if (!std::isfinite(value)) return {};
  // Scientific form with 15 significant digits does the rounding; the
  // decimal notation is then laid out from its digits and exponent.
  std::array<char, 40> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
  const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const bool negative = sci.front() == '-';
  const std::size_t mant = negative ? 1 : 0;
  const std::size_t ePos = sci.find('e');
  std::string digits;
  digits += sci[mant];
  digits += sci.substr(mant + 2, ePos - mant - 2);
  const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";  // also for -0

  std::string out;
  if (negative) out += '-';
  if (exponent >= 0) {
    const auto intLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen);
      out += '.';
      out += digits.substr(intLen);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace telemetry
