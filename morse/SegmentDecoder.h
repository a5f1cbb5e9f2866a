#pragma once

#include <optional>
#include <vector>

#include "morse/FrequencyTrack.h"
#include "morse/KeyingModel.h"
#include "morse/MorseDecoder.h"
#include "morse/Stft.h"

namespace morse {

// Everything known about one transmission once it has ended: the decimated
// audio, its spectra, and where the tone was.
struct SegmentInput {
  const std::vector<float>* audio = nullptr;  // decimated samples of the segment
  double audioRate = 0.0;
  double audioStart = 0.0;  // time of (*audio)[0], on the decimated clock
  std::vector<const StftFrame*> frames;
  ToneAnchor anchor;
  double binHz = 0.0;
  int firstBin = 0;
  double hopSeconds = 0.0;
  // The last line already given out ended here, on this tone: characters
  // heard before that on (nearly) that tone were in that line already.
  double previousEnd = -1e9;
  double previousEndHz = 0.0;
  // The keying measured on this signal's last transmission: a keyer keys
  // its next line the same way, so it stands where this line's runs are
  // too noisy to measure.
  std::optional<MeasuredKeying> lastKeying;
};

// Decodes one transmission: follows the tone, mixes it down, finds the
// keying grid, and chooses the most likely text under the beacon's priors,
// twice, the second time with the tone's level followed along the line
// (fading). A new header inside the text starts a new line. Times in the
// lines are on the decimated clock.
// `endHz` receives the tone at the end of the last line; `keying` the
// measured keying the lines were decoded with, if they were.
std::vector<DecodedLine> DecodeSegment(const SegmentInput& input, double* endHz = nullptr,
                                       std::optional<MeasuredKeying>* keying = nullptr);

// Splits decoded text before every beacon header ("0 qz9kvx kvlorb4", the
// reset digit with it) but the first, and before the first too when more
// than a short greeting precedes it. Returns the start index of each piece.
std::vector<std::size_t> HeaderSplits(const std::string& text);

}  // namespace morse
