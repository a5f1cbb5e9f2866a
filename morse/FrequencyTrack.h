#pragma once

#include <vector>

#include "morse/Stft.h"

namespace morse {

struct ToneAnchor {
  int frame = 0;      // index into the frames of a segment
  double hz = 0.0;    // the tone there
  double rate = 0.0;  // its drift, Hz per second
  bool hold = false;  // a manual tone: search only close to it
};

// The tone's frequency in each frame of a transmission: followed from a
// frame where it is known, backward to the start and forward to the end,
// then smoothed by a local straight-line fit through the measured peaks, so
// that a drift of tens of Hz per second is followed to about a hertz.
std::vector<double> FollowTone(const std::vector<const StftFrame*>& frames, const ToneAnchor& anchor, double binHz,
                               int firstBin, double hopSeconds);

}  // namespace morse
