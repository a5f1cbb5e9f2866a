#pragma once

#include <complex>
#include <optional>
#include <vector>

namespace morse {

// How one transmission is keyed, in quarter dots of its keying grid: what
// a keyer and transmitter make of the textbook 1:3 / 1:3:7 (rise and fall
// times lengthen or shorten the key-down elements against the gaps; wide
// spacing stretches the gaps between characters and words; a hand or a
// sloppy keyer adds timing error).
struct KeyingModel {
  int dotOn = 4;
  int dashOn = 12;
  int elementGap = 4;  // inside a character
  int charGap = 12;
  int wordGap = 28;
  int slack = 1;        // quarters a character gap may come early or late
  double jitter = 0.0;  // measured timing error, share of an element

  bool operator==(const KeyingModel& o) const {
    return dotOn == o.dotOn && dashOn == o.dashOn && elementGap == o.elementGap && charGap == o.charGap &&
           wordGap == o.wordGap && slack == o.slack;
  }
};

// What the envelope's key-down and key-up runs say about the keying.
struct MeasuredKeying {
  KeyingModel model;
  double dotSamples = 0.0;  // the dot as the runs give it (half a dot plus an element gap)
  double origin = 0.0;      // where key-down edges fall, modulo dotSamples
};

// Measures the keying from the baseband's runs above and below a threshold
// halfway to the tone's local level (so a fade moves the threshold with
// it), the grid's `dot` (samples) as the first guess of the unit. Nothing
// when too few clean runs stand out: the textbook model is left.
std::optional<MeasuredKeying> MeasureKeying(const std::vector<std::complex<float>>& baseband, double rate,
                                            double dot, double noise);

// The key-down tone's power per baseband sample (noise taken off) along the
// baseband, followed within about 0.25 s: the level a fading signal had
// while each piece was sent.
std::vector<double> ToneLevelAlong(const std::vector<std::complex<float>>& baseband, double rate, double dot,
                                   double noise);

}  // namespace morse
