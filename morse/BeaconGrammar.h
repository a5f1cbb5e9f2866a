#pragma once

#include <vector>

namespace morse {

// What the decoder expects to hear, as a weighted automaton over
// characters: the beacon line "R qz9kvx kvlorb4 M V.VVv C.CCa T.TTd" and
// eleven status letters "e"/"t", with a way out at every point into free
// text over the whole Morse table, so other text still decodes as sent.
struct GrammarArc {
  int symbol;  // index into MorseTable(), or kSpace
  int next;    // node
  float logp;  // natural log of its prior probability
};

struct BeaconGrammar {
  static constexpr int kSpace = -1;
  std::vector<std::vector<GrammarArc>> arcs;  // per node
  std::vector<float> endLogp;                 // ending the line at a node
  int start = 0;
  int freeText = 0;
  float escapeLogp = 0.0f;  // leaving the beacon shape for one character of free text
  float freeStartLogp = 0.0f;
};

// Built once; shared by every decoder.
const BeaconGrammar& Grammar();

}  // namespace morse
