#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character-wise handling of UTF-8 text. Beacon lines may arrive with any
// bytes at all, so positions are counted in characters, and a byte that is
// not part of a well-formed sequence counts as one character (U+FFFD).
namespace telemetry::utf8 {

// Writes the lower-case form of `in` into `out` (replacing its contents) as
// well-formed UTF-8.
void ToLowerValid(std::string_view in, std::string& out);

// The following two take well-formed UTF-8, as ToLowerValid writes it.
// Byte offset `n` characters after `pos`, or s.size() when the text ends first.
std::size_t Advance(std::string_view s, std::size_t pos, std::size_t n);
// Byte offset `n` characters before `pos`, or 0 when the text begins first.
std::size_t Retreat(std::string_view s, std::size_t pos, std::size_t n);

// Makes `in` well-formed UTF-8 without changing its case.
std::string MakeValid(std::string_view in);

}  // namespace telemetry::utf8
