/*
 * Keeps the international Morse table and two lookups over it: a character's position in the
 * table, and a pattern's length in dot units.
 */
#include "morse/MorseCode.h"

namespace morse {

const std::vector<MorseSymbol>& MorseTable() {
  // Built once on the first call and shared by every caller, so the indices MorseIndex returns
  // stay valid for the whole run.
  static const std::vector<MorseSymbol> table = {
      {'a', ".-"},     {'b', "-..."},   {'c', "-.-."},    {'d', "-.."},   {'e', "."},      {'f', "..-."},
      {'g', "--."},    {'h', "...."},   {'i', ".."},      {'j', ".---"},  {'k', "-.-"},    {'l', ".-.."},
      {'m', "--"},     {'n', "-."},     {'o', "---"},     {'p', ".--."},  {'q', "--.-"},   {'r', ".-."},
      {'s', "..."},    {'t', "-"},      {'u', "..-"},     {'v', "...-"},  {'w', ".--"},    {'x', "-..-"},
      {'y', "-.--"},   {'z', "--.."},   {'0', "-----"},   {'1', ".----"}, {'2', "..---"},  {'3', "...--"},
      {'4', "....-"},  {'5', "....."},  {'6', "-...."},   {'7', "--..."}, {'8', "---.."},  {'9', "----."},
      {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."},  {'/', "-..-."}, {'-', "-....-"}, {'=', "-...-"},
      {'+', ".-.-."},  {':', "---..."}, {'\'', ".----."}, {'(', "-.--."}, {')', "-.--.-"}, {'"', ".-..-."},
      {'@', ".--.-."},
  };
  return table;
}

int MorseIndex(char letter) {
  const auto& table = MorseTable();
  // A linear scan with an exact char match: an upper-case letter or an unlisted character gives
  // -1.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].letter == letter) return static_cast<int>(i);
  return -1;
}

int PatternDots(const char* pattern) {
  int dots = 0;
  for (const char* p = pattern; *p; ++p) {
    // One unit of gap before each element but the first, so "-." counts 3 + 1 + 1 = 5; an empty
    // pattern gives 0.
    if (p != pattern) dots += 1;
    dots += (*p == '-') ? 3 : 1;
  }
  return dots;
}

}  // namespace morse
