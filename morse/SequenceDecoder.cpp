#include "morse/SequenceDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "morse/MorseCode.h"

namespace morse {

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();
constexpr int kCharGap = 12;  // quarters: 3 dots
constexpr int kWordGap = 16;  // quarters beyond the character gap: 7 dots in all
constexpr int kPause = 4;     // a longer pause grows a dot at a time after a word gap
// Paths further below the best at the same point are dropped.
constexpr float kBeam = 60.0f;

struct Shapes {
  std::vector<std::vector<int>> dots;
  std::vector<int> quarters;
  int longest = 0;
};

const Shapes& SymbolShapes() {
  static const Shapes shapes = [] {
    Shapes s;
    for (const auto& symbol : MorseTable()) {
      std::vector<int> dots;
      int at = 0;
      for (const char* p = symbol.pattern; *p; ++p) {
        const int length = *p == '-' ? 3 : 1;
        for (int k = 0; k < length; ++k) dots.push_back(4 * (at + k));
        at += length + 1;
      }
      s.dots.push_back(dots);
      s.quarters.push_back(4 * PatternDots(symbol.pattern));
      s.longest = std::max(s.longest, s.quarters.back());
    }
    return s;
  }();
  return shapes;
}

// Where a path came from, packed: previous state, symbol, and how many
// quarters back.
struct Back {
  std::uint16_t state = 0;
  std::int8_t symbol = 0;  // table index, kSpace, or kPauseMark
  std::uint8_t back = 0;
};
constexpr std::int8_t kPauseMark = -2;
constexpr std::int8_t kStartMark = -3;

}  // namespace

const std::vector<int>& SymbolDots(int symbol) { return SymbolShapes().dots[static_cast<std::size_t>(symbol)]; }
int SymbolQuarters(int symbol) { return SymbolShapes().quarters[static_cast<std::size_t>(symbol)]; }

SequenceResult DecodeSequence(const std::vector<float>& dotScore, const BeaconGrammar& grammar) {
  SequenceResult result;
  const Shapes& shapes = SymbolShapes();
  const int symbols = static_cast<int>(shapes.quarters.size());
  const int nodes = static_cast<int>(grammar.arcs.size());
  // State = node * 2 + (1 after a word gap or at the start, 0 after a character gap).
  const int states = 2 * nodes;
  const int positions = static_cast<int>(dotScore.size());
  if (positions == 0) return result;
  const int span = positions + shapes.longest + kCharGap + kWordGap + 8;
  std::vector<float> score(static_cast<std::size_t>(span) * states, kNone);
  std::vector<Back> back(static_cast<std::size_t>(span) * states);
  auto at = [&](int p, int s) -> std::size_t { return static_cast<std::size_t>(p) * states + s; };
  auto relax = [&](int p, int s, float value, int fromState, int symbol, int distance) {
    if (p >= span) return;
    const std::size_t i = at(p, s);
    if (value > score[i]) {
      score[i] = value;
      back[i] = {static_cast<std::uint16_t>(fromState), static_cast<std::int8_t>(symbol),
                 static_cast<std::uint8_t>(distance)};
    }
  };
  const float jitter[3] = {std::log(0.05f), std::log(0.9f), std::log(0.05f)};
  const float pauseLogp = std::log(0.7f);

  std::vector<float> charScore(static_cast<std::size_t>(symbols));
  float bestEnd = 0.0f;  // the empty line
  int bestEndPosition = -1, bestEndState = -1;

  for (int p = 0; p < span; ++p) {
    // A line may begin anywhere.
    relax(p, 2 * grammar.start + 1, 0.0f, 0, kStartMark, 0);
    relax(p, 2 * grammar.freeText + 1, grammar.freeStartLogp, 0, kStartMark, 0);

    float top = kNone;
    for (int s = 0; s < states; ++s) top = std::max(top, score[at(p, s)]);
    if (top == kNone) continue;
    const float floor = top - kBeam;
    for (int c = 0; c < symbols; ++c) {
      float sum = 0.0f;
      for (int d : shapes.dots[c]) sum += p + d < positions ? dotScore[p + d] : -1e4f;
      charScore[c] = sum;
    }

    // The best beacon-shaped path at this point, for leaving into free text.
    int escapeFrom[2] = {-1, -1};
    for (int s = 0; s < states; ++s) {
      if (s / 2 == grammar.freeText) continue;
      const float v = score[at(p, s)];
      if (v >= floor && (escapeFrom[s & 1] < 0 || v > score[at(p, escapeFrom[s & 1])])) escapeFrom[s & 1] = s;
    }

    for (int s = 0; s < states; ++s) {
      const float v = score[at(p, s)];
      if (v < floor) continue;
      const int node = s / 2;
      const bool afterWordGap = s & 1;
      const float end = v + grammar.endLogp[node];
      if (end > bestEnd) {
        bestEnd = end;
        bestEndPosition = p;
        bestEndState = s;
      }
      for (const GrammarArc& arc : grammar.arcs[node]) {
        if (arc.symbol == BeaconGrammar::kSpace) {
          if (!afterWordGap) relax(p + kWordGap, 2 * arc.next + 1, v + arc.logp, s, BeaconGrammar::kSpace, kWordGap);
          continue;
        }
        const float base = v + arc.logp + charScore[arc.symbol];
        const int length = shapes.quarters[arc.symbol] + kCharGap;
        for (int j = -1; j <= 1; ++j)
          relax(p + length + j, 2 * arc.next, base + jitter[j + 1], s, arc.symbol, length + j);
      }
      if (afterWordGap) relax(p + kPause, s, v + pauseLogp, s, kPauseMark, kPause);
    }
    for (int flag = 0; flag < 2; ++flag) {
      const int from = escapeFrom[flag];
      if (from < 0) continue;
      const float v = score[at(p, from)] + grammar.escapeLogp;
      for (int c = 0; c < symbols; ++c) {
        const float base = v + charScore[c];
        const int length = shapes.quarters[c] + kCharGap;
        for (int j = -1; j <= 1; ++j)
          relax(p + length + j, 2 * grammar.freeText, base + jitter[j + 1], from, c, length + j);
      }
    }
  }

  result.score = bestEnd;
  int p = bestEndPosition, s = bestEndState;
  std::vector<DecodedSymbol> reversed;
  while (p >= 0) {
    const Back& b = back[at(p, s)];
    if (b.symbol == kStartMark) break;
    const int from = p - b.back;
    if (b.symbol != kPauseMark) reversed.push_back({b.symbol, b.symbol == BeaconGrammar::kSpace ? p : from});
    p = from;
    s = b.state;
  }
  result.symbols.assign(reversed.rbegin(), reversed.rend());
  return result;
}

}  // namespace morse
