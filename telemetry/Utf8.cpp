/*
 * Decodes UTF-8 into code points, turning every byte that does not start a well-formed sequence
 * into U+FFFD, and encodes the code points back, optionally through a lower-case mapping.
 * ToLowerValid and MakeValid both go through Transcode (Decode, map, Encode). ToLowerValid first
 * runs a byte loop and hands over only at the first byte of 0x80 or above. Advance and Retreat
 * count characters by skipping continuation bytes, which matches Decode's count only on
 * well-formed text.
 */
#include "telemetry/Utf8.h"

#include <cstdint>

namespace telemetry::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one character at `s[i]`; advances `i` past it. Malformed input
// yields U+FFFD and consumes exactly one byte.
char32_t Decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    // 0xC0 and 0xC1 are not accepted as leads, because they could only start overlong two-byte
    // forms.
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // Too few bytes are left, so only the lead is consumed and the following bytes are decoded
  // afresh.
  if (s.size() - i < len) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // For "\xC3A" the 'A' is not a continuation, so the output is U+FFFD followed by 'A'.
    if (!IsContinuation(b)) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past U+10FFFF, and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Simple lower-case mapping for the Latin, Greek and Cyrillic letters a log
// may plausibly hold; other characters stay as they are.
char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    // In these Latin Extended-A runs the capitals sit either on even code points (0x100 → 0x101)
    // or on odd ones (0x139 → 0x13A); 0x138 and 0x149 belong to neither run and stay as they are.
    const bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

template <typename Map>
void Transcode(std::string_view in, std::string& out, Map map) {
  std::size_t i = 0;
  while (i < in.size()) Encode(map(Decode(in, i)), out);
}

}  // namespace

void ToLowerValid(std::string_view in, std::string& out) {
  // Beacon text is almost always ASCII: stay on a plain byte loop until the
  // first byte that is not.
  out.resize(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c >= 0x80) {
      out.resize(i);
      Transcode(in.substr(i), out, Lower);
      return;
    }
    // c | 0x20 lowers A..Z; the output already has the input's size, so bytes are written in
    // place.
    out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  }
}

// Each step moves one byte, then past that character's continuation bytes; for "aé" (61 C3 A9),
// two steps from 0 reach 3.
std::size_t Advance(std::string_view s, std::size_t pos, std::size_t n) {
  while (n > 0 && pos < s.size()) {
    ++pos;
    while (pos < s.size() && IsContinuation(static_cast<unsigned char>(s[pos]))) ++pos;
    --n;
  }
  return pos < s.size() ? pos : s.size();
}

std::size_t Retreat(std::string_view s, std::size_t pos, std::size_t n) {
  while (n > 0 && pos > 0) {
    --pos;
    while (pos > 0 && IsContinuation(static_cast<unsigned char>(s[pos]))) --pos;
    --n;
  }
  return pos;
}

std::string MakeValid(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  Transcode(in, out, [](char32_t c) { return c; });
  return out;
}

}  // namespace telemetry::utf8
