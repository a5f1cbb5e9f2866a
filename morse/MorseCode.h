#pragma once

#include <string>
#include <vector>

namespace morse {

// The international Morse table: letters, digits and the usual punctuation.
// Patterns are written with '.' and '-'.
struct MorseSymbol {
  char letter;
  const char* pattern;
};

const std::vector<MorseSymbol>& MorseTable();

// Index of `letter` (lower case) in MorseTable(), or -1.
int MorseIndex(char letter);

// Length of a pattern in dot units: elements and the gaps between them,
// without the gap after the character.
int PatternDots(const char* pattern);

}  // namespace morse
