#include "morse/SegmentDecoder.h"

#include <algorithm>
#include <cmath>

#include "morse/Baseband.h"
#include "morse/BeaconGrammar.h"
#include "morse/KeyingLikelihood.h"
#include "morse/MorseCode.h"
#include "morse/SequenceDecoder.h"
#include "morse/TimingEstimator.h"

namespace morse {

namespace {

constexpr char kHeader[] = "qz9kvx kvlorb4";
constexpr std::size_t kShortPrefix = 10;
// How fast the tone's level may change along a line (Gaussian width).
constexpr double kLevelSeconds = 0.8;

struct Attempt {
  KeyingGrid grid;
  SequenceResult result;
  double noise = 0.0;
  double tone = 0.0;
  std::vector<double> level;
};

// Noise power from the blocks that lie wholly in the gaps of a decoded
// sequence: no bias from key-down blocks at all.
double NoiseInGaps(const KeyingLikelihood& blocks, const SequenceResult& result, double fallback) {
  const int n = blocks.positions();
  std::vector<char> down(static_cast<std::size_t>(n) + 4, 0);
  for (const DecodedSymbol& s : result.symbols) {
    if (s.symbol < 0) continue;
    for (int d : SymbolDots(s.symbol))
      for (int k = 0; k < 4; ++k) {
        const int p = s.position + d + k;
        if (p >= 0 && p < n + 4) down[p] = 1;
      }
  }
  double sum = 0.0;
  int count = 0;
  for (int p = 0; p < n; ++p) {
    // One quarter of margin on each side for the soft key edges.
    bool clear = true;
    for (int k = -1; k <= 4 && clear; ++k) clear = p + k < 0 || p + k >= n + 4 || !down[p + k];
    if (!clear) continue;
    sum += blocks.energy(p);
    ++count;
  }
  return count >= 16 ? sum / count : fallback;
}

// The tone power along the line, from the key-down blocks of a decoded
// sequence smoothed over time; the overall estimate where none are near.
std::vector<double> LevelAlongLine(const KeyingLikelihood& blocks, const SequenceResult& result, double noise,
                                   double overall, double positionsPerSecond) {
  const int n = blocks.positions();
  std::vector<double> sum(static_cast<std::size_t>(n), 0.0), weight(static_cast<std::size_t>(n), 0.0);
  for (const DecodedSymbol& s : result.symbols) {
    if (s.symbol < 0) continue;
    for (int d : SymbolDots(s.symbol)) {
      const int p = s.position + d;
      if (p < 0 || p >= n) continue;
      sum[p] += (blocks.energy(p) - noise) / blocks.blockSamples();
      weight[p] += 1.0;
    }
  }
  const double sigma = kLevelSeconds * positionsPerSecond;
  const int reach = static_cast<int>(std::ceil(2.5 * sigma));
  std::vector<double> kernel(static_cast<std::size_t>(reach) + 1);
  for (int k = 0; k <= reach; ++k) kernel[k] = std::exp(-0.5 * (k / sigma) * (k / sigma));
  std::vector<double> level(static_cast<std::size_t>(n), overall);
  for (int p = 0; p < n; ++p) {
    double s = 0.0, w = 0.0;
    for (int q = std::max(0, p - reach); q <= std::min(n - 1, p + reach); ++q) {
      if (weight[q] == 0.0) continue;
      const double k = kernel[static_cast<std::size_t>(std::abs(q - p))];
      s += k * sum[q];
      w += k * weight[q];
    }
    // A few blocks' worth of evidence, else lean on the overall level.
    const double prior = 2.0;
    level[p] = std::max((s + prior * overall) / (w + prior), 0.05 * overall);
  }
  return level;
}

bool Better(const Attempt& a, const Attempt& b) { return a.result.score > b.result.score; }

}  // namespace

std::vector<std::size_t> HeaderSplits(const std::string& text) {
  std::vector<std::size_t> starts{0};
  std::size_t from = 0;
  bool first = true;
  while (true) {
    const std::size_t at = text.find(kHeader, from);
    if (at == std::string::npos) break;
    // The reset digit belongs to the frame it leads. A short text before
    // the first header ("de xyz") stays with it; a longer one is the end of
    // an earlier frame.
    const std::size_t cut = at >= 2 && text[at - 1] == ' ' ? at - 2 : at;
    if ((!first || cut > kShortPrefix) && cut > starts.back()) starts.push_back(cut);
    first = false;
    from = at + 1;
  }
  return starts;
}

std::vector<DecodedLine> DecodeSegment(const SegmentInput& input, double* endHz) {
  std::vector<DecodedLine> lines;
  if (!input.audio || input.frames.empty()) return lines;
  const std::vector<double> track =
      FollowTone(input.frames, input.anchor, input.binHz, input.firstBin, input.hopSeconds);
  std::vector<double> frameTimes;
  for (const StftFrame* f : input.frames) frameTimes.push_back(f->time);
  const Baseband bb = MixDown(*input.audio, input.audioRate, input.audioStart, frameTimes, track);

  // Noise power per baseband sample from the spectra's noise floor (a Hann
  // window of 512 points gathers 3/8 of 512 times the sample variance), to
  // begin with; the gaps of the first decoding measure it again.
  double floor = 0.0;
  for (const StftFrame* f : input.frames) floor += f->noise;
  floor /= static_cast<double>(input.frames.size());
  const double noise = floor / (512.0 * 0.375 * bb.factor);
  if (!(noise > 0.0)) return lines;

  // Each plausible keying grid is tried; the likelihood chooses.
  const BeaconGrammar& grammar = Grammar();
  Attempt best;
  bool found = false;
  for (const KeyingGrid& grid : EstimateTiming(bb.samples, bb.rate)) {
    KeyingLikelihood blocks(bb.samples, grid);
    Attempt attempt;
    attempt.grid = grid;
    attempt.noise = noise;
    if (!blocks.estimateTone(attempt.noise, attempt.tone)) continue;
    attempt.level.assign(static_cast<std::size_t>(blocks.positions()), attempt.tone);
    attempt.result = DecodeSequence(blocks.dotScores(attempt.level, attempt.noise), grammar);
    if (!found || Better(attempt, best)) best = std::move(attempt);
    found = true;
  }
  if (!found || best.result.symbols.empty()) return lines;

  // Second pass: the tone's level followed along the line.
  KeyingLikelihood blocks(bb.samples, best.grid);
  const double positionsPerSecond = bb.rate / blocks.quarter();
  best.noise = NoiseInGaps(blocks, best.result, best.noise);
  best.level = LevelAlongLine(blocks, best.result, best.noise, best.tone, positionsPerSecond);
  best.result = DecodeSequence(blocks.dotScores(best.level, best.noise), grammar);
  if (best.result.symbols.empty()) return lines;

  // Text with the time span of each character.
  const auto& table = MorseTable();
  const double secondsPerSample = 1.0 / bb.rate;
  std::string text;
  std::vector<double> starts, ends;
  std::vector<int> positions;
  for (const DecodedSymbol& s : best.result.symbols) {
    if (s.symbol == BeaconGrammar::kSpace) {
      if (text.empty() || text.back() == ' ') continue;
      text += ' ';
    } else {
      text += table[static_cast<std::size_t>(s.symbol)].letter;
    }
    const int length = s.symbol >= 0 ? SymbolQuarters(s.symbol) : 0;
    starts.push_back(input.audioStart + blocks.sampleAt(s.position) * secondsPerSample);
    ends.push_back(input.audioStart + blocks.sampleAt(s.position + length) * secondsPerSample);
    positions.push_back(s.position);
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
    starts.pop_back();
    ends.pop_back();
    positions.pop_back();
  }
  auto toneAt = [&](double t) {
    std::size_t f = 0;
    while (f + 1 < frameTimes.size() && frameTimes[f + 1] <= t) ++f;
    return track[f];
  };
  // What the last line already held is not given out twice.
  std::size_t skip = 0;
  while (skip < text.size() && starts[skip] < input.previousEnd &&
         std::fabs(toneAt(starts[skip]) - input.previousEndHz) < 50.0)
    ++skip;
  if (skip > 0) {
    while (skip < text.size() && text[skip] == ' ') ++skip;
    text.erase(0, skip);
    starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(skip));
    ends.erase(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(skip));
    positions.erase(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(skip));
  }
  if (text.empty()) return lines;
  if (endHz) *endHz = toneAt(ends.back());

  const std::vector<std::size_t> cuts = HeaderSplits(text);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    std::size_t from = cuts[i];
    std::size_t to = i + 1 < cuts.size() ? cuts[i + 1] : text.size();
    while (from < to && text[from] == ' ') ++from;
    while (to > from && text[to - 1] == ' ') --to;
    if (from == to) continue;
    DecodedLine line;
    line.text = text.substr(from, to - from);
    line.startSeconds = starts[from];
    line.endSeconds = ends[to - 1];
    line.wpm = 1.2 / (best.grid.dot * secondsPerSample);
    // Mean tone and level over the line.
    double hz = 0.0;
    int count = 0;
    for (std::size_t f = 0; f < frameTimes.size(); ++f) {
      if (frameTimes[f] < line.startSeconds || frameTimes[f] > line.endSeconds) continue;
      hz += track[f];
      ++count;
    }
    line.toneHz = count ? hz / count : track[track.size() / 2];
    double level = 0.0;
    const int a = std::clamp(positions[from], 0, blocks.positions() - 1);
    const int b = std::clamp(positions[to - 1], a, blocks.positions() - 1);
    for (int p = a; p <= b; ++p) level += best.level[static_cast<std::size_t>(p)];
    level /= (b - a + 1);
    // Tone power over the noise power in 2500 Hz: the baseband noise is
    // spread over its sample rate.
    line.snrDb = 10.0 * std::log10(std::max(level / best.noise * bb.rate / 2500.0, 1e-12));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace morse
