#pragma once

#include <string>

#include "morse/MorseDecoder.h"

// A transmission the input stopped in the middle of (a recording that ends
// mid-line, listening stopped, the program interrupted): its last token may
// be only the start of what was sent ("4.e" of "4.14v"), which would read
// as a wrong value. What the cut may have shortened is left out, so the
// reader of the line finds that value absent instead.
namespace morse {

struct CutLine {
  std::string text;  // the line, in the beacon's form, without what the cut left undecidable
  bool cut = false;  // the line lacks what the cut took: say so to the user
};

// `inputEndSeconds`: how much input the decoder had when it stopped, on
// the lines' clock (Decoder::status().timeSeconds). A line that is not
// marked cut comes back as it is. The last token stays only when a whole
// word gap (at the line's speed) followed it before the end: then it was
// complete.
CutLine TrimCutLine(const DecodedLine& line, double inputEndSeconds);

// "R qz9kvx kvlorb4 M V.VVv C.CCa T.TTd" and the eleven status letters,
// nothing missing: nothing more can belong to the line.
bool WholeBeaconLine(const std::string& text);

}  // namespace morse
