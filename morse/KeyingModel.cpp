#include "morse/KeyingModel.h"

#include <algorithm>
#include <cmath>

namespace morse {

namespace {

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Relative spread of `v` around its median (a robust standard deviation).
double RelativeSpread(const std::vector<double>& v) {
  const double m = Median(v);
  if (v.size() < 4 || m <= 0.0) return 0.0;
  std::vector<double> d;
  for (double x : v) d.push_back(std::fabs(x - m) / m);
  return 1.4826 * Median(d);
}

int Quarters(double samples, double dot) { return static_cast<int>(std::lround(4.0 * samples / dot)); }

// The dot from the spacing of like edges: two key-down edges (or two
// key-up edges) lie a whole number of dots apart whatever the weight, so
// the dot is the summed spacing over the summed number of dots (a least-
// squares fit of the spacings to whole dots). Run lengths are counted in
// whole samples and a dot spans few of them: hundreds of spacings give it
// many times finer, and a character's elements need that (a dot 2% long
// puts the last element of `.-.-.-` a third of a dot late). Only spacings
// of up to four dots count: an element and the gap inside a character;
// gaps between characters need not be whole dots (wide spacing). Each pass
// counts again with the sharper dot.
double DotFromEdges(const std::vector<std::vector<double>>& chains, double dot) {
  for (int pass = 0; pass < 3; ++pass) {
    double span = 0.0, count = 0.0;
    for (const std::vector<double>& edges : chains)
      for (std::size_t i = 1; i < edges.size(); ++i) {
        const double d = edges[i] - edges[i - 1];
        const double n = std::round(d / dot);
        if (n < 1.0 || n > 4.0) continue;
        span += n * d;
        count += n * n;
      }
    if (count < 40.0) return dot;
    dot = span / count;
  }
  return dot;
}

}  // namespace

namespace {

// The power over half a dot, centred (a run thresholded halfway keeps its
// length), and the tone's local level, followed within 0.25 s so a fade of
// 2 s or more is followed: the mean key-down power (noise included) of the
// samples above half the strongest, from 0.1 s blocks.
struct Envelope {
  std::vector<double> power;
  std::vector<double> local;  // per block
  std::size_t block = 1;
};

Envelope MakeEnvelope(const std::vector<std::complex<float>>& baseband, double rate, double dot, double noise) {
  Envelope e;
  const std::size_t n = baseband.size();
  const int width = std::max(1, static_cast<int>(std::lround(dot / 2.0)));
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t m = 0; m < n; ++m) prefix[m + 1] = prefix[m] + std::norm(baseband[m]);
  std::vector<double>& power = e.power;
  power.resize(n);
  for (std::size_t m = 0; m < n; ++m) {
    const std::size_t a = m >= static_cast<std::size_t>(width / 2) ? m - width / 2 : 0;
    const std::size_t b = std::min(n, a + static_cast<std::size_t>(width));
    power[m] = b > a ? (prefix[b] - prefix[a]) / static_cast<double>(b - a) : 0.0;
  }
  const auto block = static_cast<std::size_t>(std::max(1.0, 0.1 * rate));
  e.block = block;
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<double> blockMax(blocks, 0.0), blockSum(blocks, 0.0), blockCount(blocks, 0.0);
  for (std::size_t m = 0; m < n; ++m) blockMax[m / block] = std::max(blockMax[m / block], power[m]);
  const int reach = 2;
  auto around = [&](const std::vector<double>& v, std::size_t b, bool sum) {
    double r = 0.0;
    for (int k = -reach; k <= reach; ++k) {
      const long j = static_cast<long>(b) + k;
      if (j < 0 || j >= static_cast<long>(blocks)) continue;
      r = sum ? r + v[static_cast<std::size_t>(j)] : std::max(r, v[static_cast<std::size_t>(j)]);
    }
    return r;
  };
  std::vector<double> top(blocks);
  for (std::size_t b = 0; b < blocks; ++b) top[b] = around(blockMax, b, false);
  for (std::size_t m = 0; m < n; ++m) {
    const std::size_t b = m / block;
    if (power[m] > noise + 0.5 * (top[b] - noise)) {
      blockSum[b] += power[m];
      blockCount[b] += 1.0;
    }
  }
  e.local.assign(blocks, 0.0);
  for (std::size_t b = 0; b < blocks; ++b) {
    const double count = around(blockCount, b, true);
    e.local[b] = count > 0.0 ? around(blockSum, b, true) / count : 0.0;
  }
  return e;
}

}  // namespace

std::vector<double> ToneLevelAlong(const std::vector<std::complex<float>>& baseband, double rate, double dot,
                                   double noise) {
  const Envelope e = MakeEnvelope(baseband, rate, dot, noise);
  std::vector<double> level(baseband.size());
  for (std::size_t m = 0; m < level.size(); ++m) level[m] = std::max(0.0, e.local[m / e.block] - noise);
  return level;
}

std::optional<MeasuredKeying> MeasureKeying(const std::vector<std::complex<float>>& baseband, double rate,
                                            double dot, double noise) {
  const std::size_t n = baseband.size();
  if (!(dot > 2.0) || !(noise > 0.0) || n < static_cast<std::size_t>(20 * dot)) return std::nullopt;
  const Envelope e = MakeEnvelope(baseband, rate, dot, noise);
  const std::vector<double>& power = e.power;
  const std::vector<double>& local = e.local;
  const std::size_t block = e.block;

  // Runs with hysteresis between 40% and 60% of the way from the noise to
  // the local level; where the level hardly stands out of the noise nothing
  // is decided.
  struct Run {
    bool down;
    double start, length;
  };
  std::vector<Run> runs;
  bool down = false;
  bool known = false;
  bool fromEdge = false;  // the run in progress began at a seen edge
  std::size_t since = 0;
  for (std::size_t m = 0; m < n; ++m) {
    const double top = local[m / block];
    if (top < 2.5 * noise) {
      known = false;
      fromEdge = false;
      continue;
    }
    const double span = top - noise;
    const bool next = down ? power[m] > noise + 0.4 * span : power[m] > noise + 0.6 * span;
    if (!known) {
      known = true;
      down = next;
      since = m;
      continue;
    }
    if (next == down) continue;
    // The first run after an unknown stretch has no known start.
    // Runs that follow an unknown stretch are marked by a negative start.
    runs.push_back({down, fromEdge ? static_cast<double>(since) : -1.0, static_cast<double>(m - since)});
    fromEdge = true;
    down = next;
    since = m;
  }

  // A run shorter than a third of a dot is noise inside its neighbours:
  // the three become one.
  std::vector<Run> merged;
  for (const Run& r : runs) {
    if (merged.size() >= 2 && merged.back().length < dot / 3.0 && merged[merged.size() - 2].down == r.down &&
        merged[merged.size() - 2].start >= 0.0) {
      const double glitch = merged.back().length;
      merged.pop_back();
      merged.back().length += glitch + r.length;
      continue;
    }
    merged.push_back(r);
  }
  std::vector<double> on, off, onStarts, onEnds;
  for (const Run& r : merged) {
    if (r.start < 0.0) continue;
    (r.down ? on : off).push_back(r.length);
    if (r.down) {
      onStarts.push_back(r.start);
      onEnds.push_back(r.start + r.length);
    }
  }

  // Key-down runs: dots and dashes, two clusters in the logarithm of the
  // length (the guess may be off by half).
  std::vector<double> lengths;
  for (double x : on)
    if (x > 0.25 * dot && x < 6.0 * dot) lengths.push_back(std::log(x));
  if (lengths.size() < 8) return std::nullopt;
  std::sort(lengths.begin(), lengths.end());
  double split = 0.5 * (lengths[lengths.size() / 5] + lengths[lengths.size() * 9 / 10]);
  std::vector<double> dots, dashes;
  for (int pass = 0; pass < 6; ++pass) {
    dots.clear();
    dashes.clear();
    for (double x : lengths) (x < split ? dots : dashes).push_back(std::exp(x));
    if (dots.size() < 5 || dashes.size() < 3) return std::nullopt;
    split = 0.5 * (std::log(Median(dots)) + std::log(Median(dashes)));
  }
  const double dotOn = Median(dots);
  const double dashOn = Median(dashes);
  if (dashOn < 2.0 * dotOn || dashOn > 4.5 * dotOn) return std::nullopt;
  // The dot as the elements give it, off by half the weight at most: the
  // measure for telling gaps apart.
  dot = (dotOn + dashOn) / 4.0;

  // Key-up runs: inside a character (about a dot), between characters and
  // between words (fewer, and the longest); two clusters in the logarithm
  // of the length above the first.
  std::vector<double> inside, longer;
  for (double x : off) {
    if (x < 0.4 * dot || x > 16.0 * dot) continue;
    (x < 1.8 * dot ? inside : longer).push_back(std::log(x / dot));
  }
  if (inside.size() < 5 || longer.size() < 3) return std::nullopt;
  std::sort(longer.begin(), longer.end());
  double centre[2] = {longer[longer.size() * 3 / 10], longer[longer.size() * 95 / 100]};
  std::vector<double> cluster[2];
  for (int pass = 0; pass < 8; ++pass) {
    for (auto& c : cluster) c.clear();
    for (double g : longer) cluster[std::fabs(g - centre[1]) < std::fabs(g - centre[0]) ? 1 : 0].push_back(g);
    for (int k = 0; k < 2; ++k)
      if (!cluster[k].empty()) centre[k] = Median(cluster[k]);
  }
  if (cluster[0].size() < 3) return std::nullopt;
  const double elementGap = dot * std::exp(Median(inside));
  const double charGap = dot * std::exp(centre[0]);
  // One word gap apart from the character gaps is too few to tell.
  double wordGap = cluster[1].size() >= 2 && centre[1] - centre[0] > std::log(1.5) ? dot * std::exp(centre[1])
                                                                                   : charGap + 4.0 * dot;

  MeasuredKeying m;
  m.dotSamples = DotFromEdges({onStarts, onEnds}, (dotOn + elementGap) / 2.0);
  // In quarters of the measured dot: the grid is chosen to match it.
  const double unit = m.dotSamples;
  // Key-down edges as a phase of the dot: their circular mean.
  const double twoPi = 2.0 * std::acos(-1.0);
  double c = 0.0, s = 0.0;
  for (double t : onStarts) {
    c += std::cos(twoPi * t / unit);
    s += std::sin(twoPi * t / unit);
  }
  m.origin = std::fmod(std::atan2(s, c) / twoPi * unit + unit, unit);
  KeyingModel& k = m.model;
  // Whole elements and their gaps keep the grid (a dot and its gap are two
  // dots, a dash and its gap dash + 1): only the weight moves the edge
  // between them, so the pieces are rounded together.
  const int weight = std::clamp(static_cast<int>(std::lround(2.0 * (dotOn - elementGap) / unit)), -2, 2);
  k.dotOn = 4 + weight;
  k.elementGap = 4 - weight;
  // A dash within 3/8 dot of the usual three dots is taken as three: the
  // noise in one line's runs moves it that much.
  int dashWithGap = Quarters(dashOn + elementGap, unit);
  if (std::fabs(4.0 * (dashOn + elementGap) / unit - 16.0) < 1.5) dashWithGap = 16;
  k.dashOn = std::clamp(dashWithGap, 14, 19) - k.elementGap;
  k.charGap = std::clamp(Quarters(charGap, unit), k.elementGap + 4, 40);
  wordGap = std::max(wordGap, charGap + 2.0 * unit);
  k.wordGap = std::clamp(Quarters(wordGap, unit), k.charGap + 8, 72);
  std::vector<double> relative;
  for (double x : dots) relative.push_back(x / dotOn);
  for (double x : dashes) relative.push_back(x / dashOn);
  k.jitter = RelativeSpread(relative);
  // Timing that scattered is noise, not keying.
  if (k.jitter > 0.25) return std::nullopt;
  k.slack = k.jitter > 0.04 ? 2 : 1;
  return m;
}

}  // namespace morse
