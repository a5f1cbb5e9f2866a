#pragma once

#include <vector>

#include "morse/BeaconGrammar.h"

namespace morse {

// One decoded character (or word space) and where it begins, in quarter
// dots from the start of the keying grid.
struct DecodedSymbol {
  int symbol = 0;    // index into MorseTable(), or BeaconGrammar::kSpace
  int position = 0;  // first key-down (for a space: the end of the gap before it)
};

struct SequenceResult {
  std::vector<DecodedSymbol> symbols;
  double score = 0.0;  // log-likelihood ratio over "nothing sent", with the priors
};

// Maximum-likelihood choice of the whole character sequence (a Viterbi
// search) over a grid of quarter dots: each character keys its elements at
// exact multiples of the dot; a character gap (3 dots) or word gap (7) may
// come a quarter dot early or late to absorb a slightly wrong dot length.
// `dotScore[p]` is the log-likelihood ratio of "key down for one dot from
// quarter p" against "key up".
SequenceResult DecodeSequence(const std::vector<float>& dotScore, const BeaconGrammar& grammar);

// Quarter-dot offsets of the key-down dots of a table symbol, and its
// length in quarters (without the gap after it).
const std::vector<int>& SymbolDots(int symbol);
int SymbolQuarters(int symbol);

}  // namespace morse
