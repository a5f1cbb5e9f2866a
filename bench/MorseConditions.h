#pragma once

// The Morse evaluation harness's conditions: how each row's recordings are
// keyed and disturbed, and at which SNRs it runs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "morse/BeaconSynth.h"

namespace morse_eval {

struct Condition {
  std::string name;
  std::vector<double> snrs;
  // The rows fldigi decodes too (played in real time, so a few): around
  // the condition's target.
  std::vector<double> fldigiSnrs;
  // Sets the options of recording `index` of a point.
  std::function<void(morse::SynthOptions&, std::uint32_t& state)> setup;
  // > 0: keyed by ebook2cw at 20 WPM with this effective speed (Farnsworth
  // when lower) instead of our synthesizer; the options give tone and noise.
  double ebook2cwEffectiveWpm = 0;
};

std::vector<Condition> Conditions();

}  // namespace morse_eval
