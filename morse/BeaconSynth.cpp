#include "morse/BeaconSynth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

namespace morse {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Rise and fall time of the key edges: short enough for 35 WPM dots, long
// enough to keep the keying clicks out of the neighbouring channels.
constexpr double kEdgeSeconds = 0.005;

struct Key {
  double on;
  double off;
};

const char* CodeOf(char c) {
  switch (c) {
    case 'a':
      return ".-";
    case 'b':
      return "-...";
    case 'c':
      return "-.-.";
    case 'd':
      return "-..";
    case 'e':
      return ".";
    case 'f':
      return "..-.";
    case 'g':
      return "--.";
    case 'h':
      return "....";
    case 'i':
      return "..";
    case 'j':
      return ".---";
    case 'k':
      return "-.-";
    case 'l':
      return ".-..";
    case 'm':
      return "--";
    case 'n':
      return "-.";
    case 'o':
      return "---";
    case 'p':
      return ".--.";
    case 'q':
      return "--.-";
    case 'r':
      return ".-.";
    case 's':
      return "...";
    case 't':
      return "-";
    case 'u':
      return "..-";
    case 'v':
      return "...-";
    case 'w':
      return ".--";
    case 'x':
      return "-..-";
    case 'y':
      return "-.--";
    case 'z':
      return "--..";
    case '0':
      return "-----";
    case '1':
      return ".----";
    case '2':
      return "..---";
    case '3':
      return "...--";
    case '4':
      return "....-";
    case '5':
      return ".....";
    case '6':
      return "-....";
    case '7':
      return "--...";
    case '8':
      return "---..";
    case '9':
      return "----.";
    case '.':
      return ".-.-.-";
    case ',':
      return "--..--";
    case '?':
      return "..--..";
    case '/':
      return "-..-.";
    case '-':
      return "-....-";
    case '=':
      return "-...-";
    case '+':
      return ".-.-.";
    case ':':
      return "---...";
    case '\'':
      return ".----.";
    case '(':
      return "-.--.";
    case ')':
      return "-.--.-";
    case '"':
      return ".-..-.";
    case '@':
      return ".--.-.";
    default:
      return nullptr;
  }
}

// How a text is keyed: lengths in seconds, and the random share by which
// each element and gap may be off.
struct Timing {
  double unit = 0.06;  // one dot
  double weight = 0;   // added to key-down elements, taken from the gaps
  double charGap = 3;  // dots
  double wordGap = 7;
  double jitter = 0;
  std::mt19937* rng = nullptr;

  double scaled(double seconds) const;
};

// Appends the key-down intervals of `text` starting at `start`. Returns the
// key-up of the last element, or `start` when nothing in the text can be
// keyed.
double KeyText(const std::string& text, double start, const Timing& timing, std::vector<Key>& keys) {
  const double unit = timing.unit;
  const double weight = timing.weight * unit;
  double t = start;
  bool first = true;
  bool wordGap = false;
  for (char raw : text) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
    if (c == ' ') {
      wordGap = true;
      continue;
    }
    const char* code = CodeOf(c);
    if (!code) continue;
    if (!first) t += timing.scaled((wordGap ? timing.wordGap : timing.charGap) * unit - weight);
    first = false;
    wordGap = false;
    for (const char* e = code; *e; ++e) {
      if (e != code) t += timing.scaled(unit - weight);
      const double length = timing.scaled((*e == '-' ? 3.0 : 1.0) * unit + weight);
      keys.push_back({t, t + length});
      t += length;
    }
  }
  return t;
}

// 0 before the edge, 1 after it, a raised-cosine step of kEdgeSeconds
// centred on it.
double Edge(double x) {
  if (x <= -kEdgeSeconds / 2) return 0.0;
  if (x >= kEdgeSeconds / 2) return 1.0;
  return 0.5 + 0.5 * std::sin(kPi * x / kEdgeSeconds);
}

// Walks a sorted list of key intervals as time advances sample by sample.
class Keyer {
 public:
  explicit Keyer(std::vector<Key> keys) : keys_(std::move(keys)) {}
  double envelope(double t) {
    while (next_ < keys_.size() && keys_[next_].off + kEdgeSeconds < t) ++next_;
    if (next_ == keys_.size()) return 0.0;
    const Key& k = keys_[next_];
    return Edge(t - k.on) * Edge(k.off - t);
  }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// Uniform in (0, 1], from 32 bits of the generator, so that the figures do
// not depend on the standard library's distribution code.
double Uniform(std::mt19937& rng) { return (static_cast<double>(rng()) + 1.0) / 4294967296.0; }

double Timing::scaled(double seconds) const {
  if (jitter <= 0.0 || !rng) return seconds;
  return seconds * (1.0 + jitter * (2.0 * Uniform(*rng) - 1.0));
}

class Gaussian {
 public:
  explicit Gaussian(std::mt19937& rng) : rng_(rng) {}
  double next() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    const double r = std::sqrt(-2.0 * std::log(Uniform(rng_)));
    const double angle = 2.0 * kPi * Uniform(rng_);
    spare_ = r * std::sin(angle);
    haveSpare_ = true;
    return r * std::cos(angle);
  }

 private:
  std::mt19937& rng_;
  double spare_ = 0.0;
  bool haveSpare_ = false;
};

// Offset of the tone from its start at time t: linear, or with a span a
// triangle that turns back at +-span/2 so the rate stays the same.
double DriftAt(double t, double rate, double span) {
  const double linear = rate * t;
  if (span <= 0.0 || rate == 0.0) return linear;
  const double half = span / 2.0;
  // Unfold onto a sawtooth of period 2*span starting at 0 going up.
  double x = std::fmod(std::fabs(linear) + half, 2.0 * span);
  const double folded = (x < span ? x : 2.0 * span - x) - half;
  return rate > 0 ? folded : -folded;
}

}  // namespace

SynthRecording Synthesize(const std::vector<SynthLine>& lines, const SynthOptions& options) {
  SynthRecording out;
  const double fs = options.sampleRate;
  const double unit = 1.2 / options.wpm;
  std::mt19937 rng(options.seed);

  Timing timing;
  timing.unit = unit;
  timing.weight = options.weightDots;
  timing.charGap = options.charGapDots;
  timing.wordGap = options.wordGapDots;
  timing.jitter = options.jitter;
  std::mt19937 keyRng(options.seed ^ 0x5bd1e995u);
  timing.rng = &keyRng;

  std::vector<Key> keys;
  double t = options.leadIn;
  for (const SynthLine& line : lines) {
    const std::size_t before = keys.size();
    const double end = KeyText(line.text, t, timing, keys);
    if (keys.size() > before) {
      out.lineStarts.push_back(keys[before].on);
      out.lineEnds.push_back(end);
    }
    t = end + line.pauseAfter;
  }
  const double duration = t;
  const auto count = static_cast<std::size_t>(std::llround(duration * fs));
  out.samples.assign(count, 0.0f);

  // The other station repeats its text at a speed of its own, textbook
  // keyed, starting at a random moment, with short pauses between repeats
  // (or only a word gap).
  std::vector<Key> otherKeys;
  if (options.interferer) {
    Timing other;
    other.unit = 1.2 / (options.wpm * (0.8 + 0.4 * Uniform(rng)));
    double s = 2.0 * Uniform(rng);
    while (s < duration) {
      const std::size_t before = otherKeys.size();
      const double end = KeyText(options.interfererText, s, other, otherKeys);
      if (otherKeys.size() == before) break;
      s = end + (options.interfererContinuous ? 7.0 * other.unit : 1.0 + 1.5 * Uniform(rng));
    }
  }
  const double fadePhase = 2.0 * kPi * Uniform(rng);
  const double otherPhase0 = 2.0 * kPi * Uniform(rng);

  Keyer main(std::move(keys));
  Keyer other(std::move(otherKeys));
  const double amplitude = options.amplitude;
  const double otherAmplitude = amplitude * std::pow(10.0, options.interfererDb / 20.0);
  const bool noisy = options.snrDb < 200;
  const double noiseSigma =
      noisy ? std::sqrt(amplitude * amplitude / 2.0 / std::pow(10.0, options.snrDb / 10.0) * (fs / 2.0) / 2500.0) : 0.0;
  Gaussian gauss(rng);

  double phase = 0.0;
  double otherPhase = otherPhase0;
  for (std::size_t n = 0; n < count; ++n) {
    const double time = static_cast<double>(n) / fs;
    const double freq = options.toneHz + DriftAt(time, options.driftHzPerSec, options.driftSpanHz);
    double value = 0.0;
    const double env = main.envelope(time);
    if (env > 0.0) {
      double gain = 1.0;
      if (options.fadeDepth > 0.0)
        gain = 1.0 - options.fadeDepth * 0.5 * (1.0 - std::cos(2.0 * kPi * time / options.fadePeriod + fadePhase));
      value += amplitude * gain * env * std::sin(phase);
    }
    const double otherEnv = other.envelope(time);
    if (otherEnv > 0.0) value += otherAmplitude * otherEnv * std::sin(otherPhase);
    if (noisy) value += noiseSigma * gauss.next();
    out.samples[n] = static_cast<float>(value);

    phase += 2.0 * kPi * freq / fs;
    otherPhase += 2.0 * kPi * (freq + options.interfererOffsetHz) / fs;
    if (phase > 2.0 * kPi) phase -= 2.0 * kPi;
    if (otherPhase > 2.0 * kPi) otherPhase -= 2.0 * kPi;
  }
  return out;
}

namespace {

// splitmix32-style step: any state, including 0, gives a good sequence.
std::uint32_t NextRandom(std::uint32_t& state) {
  state += 0x9E3779B9u;
  std::uint32_t z = state;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

double UniformIn(std::uint32_t& state, double low, double high) {
  return low + (high - low) * (static_cast<double>(NextRandom(state)) / 4294967296.0);
}

}  // namespace

std::string RandomBeaconLine(std::uint32_t& state) {
  const int reset = static_cast<int>(NextRandom(state) % 10);
  const int mode = static_cast<int>(NextRandom(state) % 10);
  const double volts = UniformIn(state, 3.50, 4.30);
  const double amps = UniformIn(state, 0.0, 0.60);
  const double degrees = UniformIn(state, -15.0, 40.0);
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "%d qz9kvx kvlorb4 %d %.2fv %.2fa %.2fd ", reset, mode, volts, amps, degrees);
  std::string line = numbers;
  // Status flags: mostly "e" (off), now and then "t".
  for (int i = 0; i < 11; ++i) line += (NextRandom(state) % 4 == 0) ? 't' : 'e';
  return line;
}

}  // namespace morse
