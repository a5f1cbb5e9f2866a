// Feeds arbitrary bytes to the Morse decoder as samples and checks what
// its users rely on: it never crashes or hangs, lines are lower case and
// printable, their times lie within what was fed, and every figure it
// reports is finite.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "morse/MorseDecoder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckLine(const morse::DecodedLine& line, double fedSeconds) {
  Check(!line.text.empty());
  for (char c : line.text) {
    const auto u = static_cast<unsigned char>(c);
    Check(std::isprint(u) && !std::isupper(u));
  }
  Check(std::isfinite(line.startSeconds) && std::isfinite(line.endSeconds));
  Check(line.startSeconds >= 0.0 && line.startSeconds <= line.endSeconds && line.endSeconds <= fedSeconds + 1.0);
  Check(std::isfinite(line.toneHz) && std::isfinite(line.wpm) && std::isfinite(line.snrDb));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first bytes choose the rate, the block size and the sample format;
  // the rest are the samples.
  static const double rates[] = {8000, 11025, 16000, 22050, 44100, 48000};
  const double rate = rates[data[0] % 6];
  const std::size_t block = 1 + data[1] * 37;
  const bool asFloat = data[2] & 1;
  const bool manual = data[2] & 2;
  const double manualHz = 300.0 + data[3] * 4.7;
  data += 4;
  size -= 4;

  std::vector<float> samples;
  if (asFloat) {
    // Raw floats: NaN, infinities and huge values included.
    samples.resize(size / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * sizeof(float));
  } else {
    // 8-bit audio, repeated so that short inputs still make seconds of sound.
    const std::size_t repeat = size ? 1 + 60000 / (size + 1) : 0;
    for (std::size_t r = 0; r < repeat && samples.size() < 120000; ++r)
      for (std::size_t i = 0; i < size; ++i) samples.push_back((static_cast<int>(data[i]) - 128) / 128.0f);
  }

  morse::Decoder decoder(rate);
  if (manual) decoder.setManualTone(manualHz);
  std::size_t fed = 0;
  while (fed < samples.size()) {
    const std::size_t n = std::min(block, samples.size() - fed);
    decoder.feed(samples.data() + fed, n);
    fed += n;
    for (const auto& line : decoder.takeLines()) CheckLine(line, fed / rate);
    // The copy so far, as a display reads it: words apart by one space.
    const std::string& copy = decoder.partialText();
    Check(copy.empty() || (copy.front() != ' ' && copy.back() != ' ' && copy.find("  ") == std::string::npos));
  }
  decoder.finish();
  for (const auto& line : decoder.takeLines()) CheckLine(line, fed / rate);
  const morse::DecoderStatus s = decoder.status();
  Check(std::isfinite(s.toneHz) && std::isfinite(s.wpm) && std::isfinite(s.snrDb) && std::isfinite(s.levelDb));
  return 0;
}
