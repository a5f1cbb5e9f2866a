#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace telemetry {

// The value of the longest beginning of `token` that reads as a decimal
// number: optional sign, digits, optional "." and digits, optional exponent
// of "e" or "d" (either case), optional sign and digits. "." is the decimal
// point whatever the locale. A token that does not begin with a number reads
// as 0 ("4.19v" is 4.19, "kvlorb4" is 0); a number too large for a double is
// absent (nullopt); one too small to tell from zero reads as 0.
std::optional<double> LeadingNumber(std::string_view token);

// The one way a value is written anywhere in the program: rounded to 15
// significant digits, in decimal notation, without trailing zeros, without a
// decimal point for whole numbers, with "." as decimal point and a leading
// "-" for negative values ("4.19", "130", "-0.5"). Empty for infinity and NaN,
// which are never shown.
std::string NumberText(double value);

// The longest text NumberText writes (a tiny value: "-0.", 323 zeros, 15
// digits).
inline constexpr std::size_t kMaxNumberTextSize = 352;

// Writes NumberText(value) at `out`, which has room for kMaxNumberTextSize
// characters, and returns the end of what it wrote.
char* WriteNumberText(double value, char* out);

}  // namespace telemetry
