/*
 * Builds each table symbol's key-down blocks from a keying model and picks the likeliest character
 * sequence with a beam-pruned Viterbi search over quarter-dot positions. MakeShapes lays each
 * pattern's elements out in quarters and records the symbol's length without its trailing gap;
 * TextbookShapes keeps the default model's shapes in a function-local static. DecodeSequence sums
 * `dotScore` over a symbol's blocks, moves a grammar state forward by the symbol's length plus the
 * character gap (with jitter), and stores a back-pointer in each cell. It then walks back from the
 * best-scoring end.
 */
#include "morse/SequenceDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "morse/MorseCode.h"

namespace morse {

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();
constexpr int kPause = 4;  // a longer pause grows a dot at a time after a word gap
// Paths further below the best at the same point are dropped.
constexpr float kBeam = 60.0f;

// The dot-long blocks of one element of `length` quarters from `at`.
void AddElement(std::vector<SymbolShapes::Block>& blocks, int at, int length) {
  // Example: length 6 gives a full block at `at` and a half-weight block at `at + 2`. Length 2
  // gives one full-weight block at `at`, because the loop adds nothing when the element is shorter
  // than a dot.
  int covered = 0;
  for (; covered + 4 <= length; covered += 4) blocks.push_back({at + covered, 1.0f});
  if (covered == 0)
    blocks.push_back({at, 1.0f});
  else if (covered < length)
    blocks.push_back({at + length - 4, static_cast<float>(length - covered) / 4.0f});
}

// Where a path came from, packed: previous state, symbol, and how many
// quarters back.
struct Back {
  std::uint16_t state = 0;
  std::int8_t symbol = 0;  // table index, kSpace, or kPauseMark
  std::uint8_t back = 0;
};
// Backtracking skips pause marks and stops at the start mark, so neither ever reaches the output.
constexpr std::int8_t kPauseMark = -2;
constexpr std::int8_t kStartMark = -3;

}  // namespace

SymbolShapes MakeShapes(const KeyingModel& model) {
  SymbolShapes s;
  s.model = model;
  for (const auto& symbol : MorseTable()) {
    std::vector<SymbolShapes::Block> blocks;
    int at = 0;
    for (const char* p = symbol.pattern; *p; ++p) {
      // The element gap comes only between elements, so `at` ends as the character's length
      // without the gap after it.
      if (p != symbol.pattern) at += model.elementGap;
      const int length = *p == '-' ? model.dashOn : model.dotOn;
      AddElement(blocks, at, length);
      at += length;
    }
    s.blocks.push_back(std::move(blocks));
    s.quarters.push_back(at);
    s.longest = std::max(s.longest, at);
  }
  return s;
}

const SymbolShapes& TextbookShapes() {
  static const SymbolShapes shapes = MakeShapes(KeyingModel{});
  return shapes;
}

SequenceResult DecodeSequence(const std::vector<float>& dotScore, const BeaconGrammar& grammar,
                              const SymbolShapes& shapes) {
  SequenceResult result;
  const int charGap = shapes.model.charGap;
  const int wordGapExtra = shapes.model.wordGap - shapes.model.charGap;  // beyond the character gap
  // The clamp keeps `slack` in range for the jitter tables: `narrow` covers ±1 and `wide` covers
  // ±2.
  const int slack = std::clamp(shapes.model.slack, 1, 2);
  const int symbols = static_cast<int>(shapes.quarters.size());
  const int nodes = static_cast<int>(grammar.arcs.size());
  // State = node * 2 + (1 after a word gap or at the start, 0 after a character gap).
  const int states = 2 * nodes;
  const int positions = static_cast<int>(dotScore.size());
  if (positions == 0) return result;
  // The extra room lets a symbol or gap started at the last position still land inside the arrays.
  // Anything beyond is dropped by `relax`.
  const int span = positions + shapes.longest + charGap + wordGapExtra + 8;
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
  // Timing error: most character gaps land where the model says.
  const float narrow[3] = {std::log(0.05f), std::log(0.9f), std::log(0.05f)};
  const float wide[5] = {std::log(0.05f), std::log(0.15f), std::log(0.6f), std::log(0.15f), std::log(0.05f)};
  // The pointer is centred so that `jitter[j]` works for j from -slack to slack. With slack 2,
  // `jitter[-2]` is log 0.05 and `jitter[0]` is log 0.6.
  const float* jitter = slack > 1 ? wide + 2 : narrow + 1;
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
    // Positions that no path reaches are skipped entirely.
    if (top == kNone) continue;
    const float floor = top - kBeam;
    for (int c = 0; c < symbols; ++c) {
      float sum = 0.0f;
      for (const SymbolShapes::Block& b : shapes.blocks[c])
        sum += b.weight * (p + b.offset < positions ? dotScore[p + b.offset] : -1e4f);
      charScore[c] = sum;
    }

    // The best beacon-shaped path at this point, for leaving into free text.
    int escapeFrom[2] = {-1, -1};
    // For each gap flag, only the best beacon-shaped state inside the beam may escape into free
    // text.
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
      // `bestEnd` starts at 0, the empty line, so a path is chosen only when it beats "nothing
      // sent".
      const float end = v + grammar.endLogp[node];
      if (end > bestEnd) {
        bestEnd = end;
        bestEndPosition = p;
        bestEndState = s;
      }
      for (const GrammarArc& arc : grammar.arcs[node]) {
        if (arc.symbol == BeaconGrammar::kSpace) {
          // A word space is allowed only after a character gap. It adds just the extra quarters
          // beyond that gap and sets the flag.
          if (!afterWordGap) relax(p + wordGapExtra, 2 * arc.next + 1, v + arc.logp, s, BeaconGrammar::kSpace, wordGapExtra);
          continue;
        }
        const float base = v + arc.logp + charScore[arc.symbol];
        const int length = shapes.quarters[arc.symbol] + charGap;
        for (int j = -slack; j <= slack; ++j)
          relax(p + length + j, 2 * arc.next, base + jitter[j], s, arc.symbol, length + j);
      }
      // Pauses loop only on after-word-gap states, kPause quarters at a time, at log 0.7 each.
      if (afterWordGap) relax(p + kPause, s, v + pauseLogp, s, kPauseMark, kPause);
    }
    for (int flag = 0; flag < 2; ++flag) {
      const int from = escapeFrom[flag];
      if (from < 0) continue;
      const float v = score[at(p, from)] + grammar.escapeLogp;
      for (int c = 0; c < symbols; ++c) {
        const float base = v + charScore[c];
        const int length = shapes.quarters[c] + charGap;
        for (int j = -slack; j <= slack; ++j)
          relax(p + length + j, 2 * grammar.freeText, base + jitter[j], from, c, length + j);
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
    // A space is placed at `p`, the end of its gap; a character is placed at `from`, its first
    // key-down.
    if (b.symbol != kPauseMark) reversed.push_back({b.symbol, b.symbol == BeaconGrammar::kSpace ? p : from});
    p = from;
    s = b.state;
  }
  result.symbols.assign(reversed.rbegin(), reversed.rend());
  return result;
}

}  // namespace morse
