#include "morse/SegmentDecoder.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "morse/Baseband.h"
#include "morse/BeaconGrammar.h"
#include "morse/KeyingLikelihood.h"
#include "morse/KeyingModel.h"
#include "morse/MorseCode.h"
#include "morse/SequenceDecoder.h"
#include "morse/TimingEstimator.h"

namespace morse {

namespace {

constexpr char kHeader[] = "qz9kvx kvlorb4";
constexpr std::size_t kShortPrefix = 10;
// How fast the tone's level may change along a line (Gaussian width).
constexpr double kLevelSeconds = 0.8;
// Key-down tone power over the noise per baseband sample from which the
// keying is measured (about -5 dB in 2500 Hz).
constexpr double kMeasurable = 1.5;
// Dots this close are one: the decoded line cannot tell them apart.
constexpr double kSameDot = 0.003;
// The least noise assumed, per baseband sample, against the key-down
// tone's power: 50 dB below it (about 43 dB SNR in 2500 Hz).
constexpr double kCleanFloor = 1e-5;

struct Attempt {
  KeyingGrid grid;
  SymbolShapes shapes;
  std::optional<MeasuredKeying> keying;  // when the shapes are measured ones
  SequenceResult result;
  double noise = 0.0;
  double tone = 0.0;
  std::vector<double> level;
};

// Noise power from the blocks that lie wholly in the gaps of a decoded
// sequence: no bias from key-down blocks at all.
double NoiseInGaps(const KeyingLikelihood& blocks, const SequenceResult& result, const SymbolShapes& shapes,
                   double fallback) {
  const int n = blocks.positions();
  std::vector<char> down(static_cast<std::size_t>(n) + 4, 0);
  for (const DecodedSymbol& s : result.symbols) {
    if (s.symbol < 0) continue;
    for (const SymbolShapes::Block& b : shapes.blocks[static_cast<std::size_t>(s.symbol)])
      for (int k = 0; k < 4; ++k) {
        const int p = s.position + b.offset + k;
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
std::vector<double> LevelAlongLine(const KeyingLikelihood& blocks, const SequenceResult& result,
                                   const SymbolShapes& shapes, double noise, double overall,
                                   double positionsPerSecond) {
  const int n = blocks.positions();
  std::vector<double> sum(static_cast<std::size_t>(n), 0.0), weight(static_cast<std::size_t>(n), 0.0);
  for (const DecodedSymbol& s : result.symbols) {
    if (s.symbol < 0) continue;
    for (const SymbolShapes::Block& b : shapes.blocks[static_cast<std::size_t>(s.symbol)]) {
      const int p = s.position + b.offset;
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

// A clean recording (synthesized, squelched, from a generator) has no
// noise at all, or only rounding's: the likelihoods would be infinite, or
// so steep that the keying's soft edges and the beacon's priors no longer
// count. The noise is taken to be at least a trace of the tone's power
// (the key-down samples' 95th percentile); zero only when the segment is
// silent, and then there is nothing to decode.
double NoiseFloor(const Baseband& bb) {
  if (bb.samples.empty()) return 0.0;
  std::vector<double> power(bb.samples.size());
  for (std::size_t m = 0; m < power.size(); ++m) power[m] = std::norm(bb.samples[m]);
  const auto high = power.begin() + static_cast<std::ptrdiff_t>(power.size() * 95 / 100);
  std::nth_element(power.begin(), high, power.end());
  return kCleanFloor * *high;
}

bool Better(const Attempt& a, const Attempt& b) { return a.result.score > b.result.score; }

// A tone whose keying can be measured from its envelope (about -5 dB in
// 2500 Hz) can have its level followed through a fade directly; a weaker
// one is followed through its decoded key-down blocks. In a pause the
// envelope's level is that of the noise's peaks: beside a tone near the
// noise that is a good part of it, and noise there would pass for keying.
bool Strong(const Attempt& a) { return a.tone > kMeasurable * a.noise; }

// The tone's level at each position from the envelope: deep fades are
// followed within a fraction of a second; in pauses it falls to a trace.
std::vector<double> LevelFromEnvelope(const Baseband& bb, const KeyingLikelihood& blocks, const Attempt& a) {
  const std::vector<double> along = ToneLevelAlong(bb.samples, bb.rate, a.grid.dot, a.noise);
  std::vector<double> level(static_cast<std::size_t>(blocks.positions()));
  for (int p = 0; p < blocks.positions(); ++p) {
    const auto m = static_cast<std::size_t>(
        std::clamp(std::lround(blocks.sampleAt(p) + a.grid.dot / 2.0), 0L, static_cast<long>(along.size()) - 1));
    level[static_cast<std::size_t>(p)] = std::clamp(along[m], 0.003 * a.tone, 3.0 * a.tone);
  }
  return level;
}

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

std::vector<DecodedLine> DecodeSegment(const SegmentInput& input, double* endHz,
                                       std::optional<MeasuredKeying>* keying) {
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
  const double least = NoiseFloor(bb);
  const double noise = std::max(floor / (512.0 * 0.375 * bb.factor), least);
  if (!(noise > 0.0)) return lines;

  // Each plausible keying grid is tried, with the textbook keying and with
  // the keying measured from the envelope's runs; the likelihood chooses.
  // Where the runs give a dot that one of the grids matches, grids that
  // match none are left out: a comb of spacing d also fits 3d, and at high
  // SNR the longer blocks may score higher for the wrong reason.
  std::vector<KeyingGrid> grids = EstimateTiming(bb.samples, bb.rate);
  // Below about -5 dB the runs are too noisy to measure the keying from:
  // what the likelihood says on the textbook grid is worth more.
  bool measurable = false;
  if (!grids.empty()) {
    double tone = 0.0;
    measurable = KeyingLikelihood(bb.samples, grids[0]).estimateTone(noise, tone) && tone > kMeasurable * noise;
  }
  std::vector<std::optional<MeasuredKeying>> measured;
  std::optional<MeasuredKeying> unmatched;
  bool anyMatch = false;
  std::vector<std::pair<KeyingGrid, MeasuredKeying>> spacedByElements;
  for (const KeyingGrid& grid : grids) {
    std::optional<MeasuredKeying> m;
    if (measurable) m = MeasureKeying(bb.samples, bb.rate, grid.dot, noise);
    // Measured again at its own dot, when that is far from the grid's.
    if (m && std::fabs(m->dotSamples / grid.dot - 1.0) > 0.1) m = MeasureKeying(bb.samples, bb.rate, m->dotSamples, noise);
    if (m && std::fabs(m->dotSamples / grid.dot - 1.0) > 0.2) {
      if (!unmatched) unmatched = m;
      m.reset();
    }
    // The comb fits the gaps between characters too, which need not be
    // whole dots (wide spacing): a grid with the elements' own spacing and
    // edges keeps a long character's last element on it. Through a deep
    // fade the comb may be the truer: both are tried.
    if (m && std::fabs(m->dotSamples / grid.dot - 1.0) > kSameDot) {
      KeyingGrid own;
      own.dot = m->dotSamples;
      own.origin = m->origin;
      spacedByElements.emplace_back(own, *m);
    }
    if (!m && input.lastKeying && std::fabs(input.lastKeying->dotSamples / grid.dot - 1.0) < 0.1) m = input.lastKeying;
    anyMatch = anyMatch || m.has_value();
    measured.push_back(std::move(m));
  }
  for (auto& [grid, m] : spacedByElements) {
    grids.push_back(grid);
    measured.push_back(std::move(m));
  }
  // Heavy or light keying puts the key-up edges off the key-down edges'
  // grid and the comb may take a wrong spacing: the runs' own dot is a grid
  // too.
  if (!anyMatch && unmatched) {
    KeyingGrid grid;
    grid.dot = unmatched->dotSamples;
    grid.origin = unmatched->origin;
    grids.push_back(grid);
    measured.push_back(unmatched);
    anyMatch = true;
  }
  const BeaconGrammar& grammar = Grammar();
  Attempt best;
  bool found = false;
  for (std::size_t g = 0; g < grids.size(); ++g) {
    if (anyMatch && !measured[g]) continue;
    KeyingLikelihood blocks(bb.samples, grids[g]);
    Attempt attempt;
    attempt.grid = grids[g];
    attempt.noise = noise;
    if (!blocks.estimateTone(attempt.noise, attempt.tone)) continue;
    if (Strong(attempt))
      attempt.level = LevelFromEnvelope(bb, blocks, attempt);
    else
      attempt.level.assign(static_cast<std::size_t>(blocks.positions()), attempt.tone);
    const std::vector<float> scores = blocks.dotScores(attempt.level, attempt.noise);
    // Gaps between characters of four dots or more (wide spacing) are word
    // gaps to the textbook keying, which would then find a space between
    // every letter: only the measured keying is tried.
    std::vector<SymbolShapes> models;
    if (!measured[g] || measured[g]->model.charGap < 16) models.push_back(TextbookShapes());
    if (measured[g] && !(measured[g]->model == KeyingModel{})) models.push_back(MakeShapes(measured[g]->model));
    for (SymbolShapes& shapes : models) {
      attempt.result = DecodeSequence(scores, grammar, shapes);
      attempt.keying.reset();
      if (measured[g] && shapes.model == measured[g]->model) attempt.keying = measured[g];
      attempt.shapes = std::move(shapes);
      if (!found || Better(attempt, best)) best = attempt;
      found = true;
    }
  }
  if (!found || best.result.symbols.empty()) return lines;

  // Second pass: the tone's level followed along the line.
  KeyingLikelihood blocks(bb.samples, best.grid);
  const double positionsPerSecond = bb.rate / blocks.quarter();
  best.noise = std::max(NoiseInGaps(blocks, best.result, best.shapes, best.noise), least);
  best.level = Strong(best) ? LevelFromEnvelope(bb, blocks, best)
                            : LevelAlongLine(blocks, best.result, best.shapes, best.noise, best.tone, positionsPerSecond);
  best.result = DecodeSequence(blocks.dotScores(best.level, best.noise), grammar, best.shapes);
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
    const int length = s.symbol >= 0 ? best.shapes.quarters[static_cast<std::size_t>(s.symbol)] : 0;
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
  if (keying && best.keying) *keying = best.keying;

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
