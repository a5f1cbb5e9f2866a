#pragma once

#include <cstdint>
#include <vector>

#include "morse/BeaconSynth.h"

// What the listening tests send into the window: two beacon lines at
// 16 kHz and 30 WPM, a clear signal after a second's lead-in.
struct TwoLinePass {
  std::vector<morse::SynthLine> lines;
  morse::SynthOptions options;
};

inline TwoLinePass MakeTwoLinePass(std::uint32_t seed) {
  TwoLinePass pass;
  // In this order: each line draws from the seed in turn.
  pass.lines.push_back({morse::RandomBeaconLine(seed), 1.5});
  pass.lines.push_back({morse::RandomBeaconLine(seed), 3.0});
  pass.options.sampleRate = 16000;
  pass.options.wpm = 30;
  pass.options.snrDb = 15;
  pass.options.leadIn = 1.0;
  return pass;
}
