#pragma once

#include <vector>

#include "morse/BeaconGrammar.h"
#include "morse/KeyingModel.h"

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

// Every table symbol as a keying model keys it: the dot-long blocks whose
// scores make up its key-down elements (quarter offsets; an element that is
// not a whole number of dots ends with a block weighed by its share), and
// its length in quarters without the gap after it.
struct SymbolShapes {
  struct Block {
    int offset = 0;
    float weight = 1.0f;
  };
  KeyingModel model;
  std::vector<std::vector<Block>> blocks;
  std::vector<int> quarters;
  int longest = 0;
};
SymbolShapes MakeShapes(const KeyingModel& model);
const SymbolShapes& TextbookShapes();

// Maximum-likelihood choice of the whole character sequence (a Viterbi
// search) over a grid of quarter dots: each character keys its elements as
// the model says; a character gap may come up to the model's slack early or
// late (timing error, a slightly wrong dot length), a word gap lasts the
// model's, and a longer pause grows a dot at a time after it.
// `dotScore[p]` is the log-likelihood ratio of "key down for one dot from
// quarter p" against "key up".
SequenceResult DecodeSequence(const std::vector<float>& dotScore, const BeaconGrammar& grammar,
                              const SymbolShapes& shapes = TextbookShapes());

}  // namespace morse
