/*
 * Helpers that run synthesized beacon lines through morse::Decoder and score the result. Decode
 * feeds samples in fixed blocks and collects lines after every feed and once more after finish.
 * BeaconLines makes a reproducible batch with pauses cycling over 2, 3 and 4 s. CharacterErrorRate
 * joins the sent and the decoded texts with newlines and divides their edit distance by the
 * reference length.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "morse/BeaconSynth.h"
#include "morse/EditDistance.h"
#include "morse/MorseDecoder.h"

// Decoding synthesized beacon lines, for the decoder's tests.
namespace decodetest {

inline std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  // The separator makes a merged or split line cost edits instead of going unnoticed.
  for (const auto& t : texts) out += (out.empty() ? "" : "\n") + t;
  return out;
}

inline std::vector<morse::DecodedLine> Decode(const std::vector<float>& samples, double rate, std::size_t block = 4096,
                                              double manualHz = 0.0) {
  morse::Decoder decoder(rate);
  // A manualHz of zero or below leaves the tone on automatic.
  if (manualHz > 0) decoder.setManualTone(manualHz);
  std::vector<morse::DecodedLine> lines;
  for (std::size_t i = 0; i < samples.size(); i += block) {
    // The last block may be shorter than block.
    decoder.feed(samples.data() + i, std::min(block, samples.size() - i));
    for (auto& line : decoder.takeLines()) lines.push_back(std::move(line));
  }
  // finish releases a line still open when the samples run out.
  decoder.finish();
  for (auto& line : decoder.takeLines()) lines.push_back(std::move(line));
  return lines;
}

inline std::vector<morse::SynthLine> BeaconLines(int count, std::uint32_t seed) {
  std::vector<morse::SynthLine> lines;
  // The seed is a by-value copy that RandomBeaconLine advances on each call, so a given seed
  // always gives the same texts.
  for (int i = 0; i < count; ++i) lines.push_back({morse::RandomBeaconLine(seed), 2.0 + i % 3});
  return lines;
}

inline double CharacterErrorRate(const std::vector<morse::SynthLine>& sent,
                                 const std::vector<morse::DecodedLine>& got) {
  std::vector<std::string> reference, decoded;
  for (const auto& l : sent) reference.push_back(l.text);
  for (const auto& l : got) decoded.push_back(l.text);
  const std::string r = Joined(reference);
  // One edit in a 100-character reference gives 0.01; extra decoded lines can push the rate above
  // 1.
  return static_cast<double>(morse::EditDistance(r, Joined(decoded))) / static_cast<double>(r.size());
}

}  // namespace decodetest
