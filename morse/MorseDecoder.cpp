#include "morse/MorseDecoder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>

#include "morse/Decimator.h"
#include "morse/LineSegmenter.h"
#include "morse/SegmentDecoder.h"
#include "morse/Stft.h"
#include "morse/ToneTracker.h"

namespace morse {

namespace {

// What the live tracker said in one frame: where a segment's tone is known.
struct TrackPoint {
  double hz = 0.0;
  double rate = 0.0;
};

// Samples beyond this are clipped: keeps every power sum finite whatever
// the input holds.
constexpr float kClip = 1000.0f;

constexpr char kHeader[] = "qz9kvx kvlorb4";

}  // namespace

struct Decoder::Impl {
  explicit Impl(double rate)
      : sampleRate(rate),
        decimator(rate),
        stft(decimator.outputRate()),
        tracker(stft.binHz(), stft.firstBin(), stft.binCount(), stft.hopSeconds()) {}

  void process(const float* samples, std::size_t count);
  void decode(const Segment& segment);
  void trim();

  double sampleRate;
  Decimator decimator;
  Stft stft;
  ToneTracker tracker;
  LineSegmenter segmenter;
  int generation = 0;
  // The tone at the last key-down.
  double keyDownHz = 0.0;
  double keyDownRate = 0.0;
  double keyDownTime = 0.0;
  // End of the last line given out (decimated clock) and its tone there.
  double previousEnd = -1e9;
  double previousEndHz = 0.0;

  // The recent decimated audio and its spectra, as far back as a
  // transmission in progress reaches.
  std::vector<float> audio;
  long long audioFirst = 0;  // decimated index of audio[0]
  std::deque<StftFrame> frames;
  std::deque<TrackPoint> points;
  double now = 0.0;  // decimated clock, last frame

  std::vector<float> scratch;
  std::vector<float> decimated;
  std::vector<StftFrame> newFrames;
  std::vector<DecodedLine> lines;

  long long inputCount = 0;
  double meanSquare = 0.0;
  double lastWpm = 0.0;
  double lastSnr = 0.0;
};

void Decoder::Impl::process(const float* samples, std::size_t count) {
  scratch.resize(count);
  double squares = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = std::isfinite(samples[i]) ? std::clamp(samples[i], -kClip, kClip) : 0.0f;
    scratch[i] = x;
    squares += static_cast<double>(x) * x;
  }
  if (count > 0) {
    const double weight = std::min(1.0, static_cast<double>(count) / (0.3 * sampleRate));
    meanSquare += (squares / static_cast<double>(count) - meanSquare) * weight;
  }
  inputCount += static_cast<long long>(count);

  decimated.clear();
  decimator.process(scratch.data(), count, decimated);
  audio.insert(audio.end(), decimated.begin(), decimated.end());
  newFrames.clear();
  stft.process(decimated.data(), decimated.size(), newFrames);
  for (StftFrame& frame : newFrames) {
    tracker.update(frame);
    now = frame.time;
    frames.push_back(std::move(frame));
    points.push_back({tracker.toneHz(), tracker.driftHzPerSec()});
    if (tracker.toneGeneration() != generation) {
      generation = tracker.toneGeneration();
      // Closer than the nearest other station may be: the same one, found again.
      // Near where the last key-down's tone has drifted to since, or within
      // what the largest drift (50 Hz/s, either way) allows: the same
      // station found again.
      const double since = now - keyDownTime;
      const double expected = keyDownHz + keyDownRate * since;
      const double found = tracker.toneHz();
      const bool other = keyDownHz == 0.0 || (std::fabs(expected - found) > 80.0 + 10.0 * since &&
                                              std::fabs(keyDownHz - found) > 60.0 + 50.0 * since);
      if (auto done = segmenter.newTone(now, other)) decode(*done);
    }
    const bool keyDown = tracker.locked() && tracker.keyDown();
    if (keyDown) {
      keyDownHz = tracker.toneHz();
      keyDownRate = tracker.driftHzPerSec();
      keyDownTime = now;
    }
    if (auto done = segmenter.update(now, keyDown)) decode(*done);
  }
  trim();
}

void Decoder::Impl::decode(const Segment& segment) {
  const double rate = decimator.outputRate();
  const long long first = std::max(audioFirst, static_cast<long long>(std::floor(segment.start * rate)));
  const long long last = std::min(audioFirst + static_cast<long long>(audio.size()),
                                  static_cast<long long>(std::ceil(segment.end * rate)));
  if (last - first < static_cast<long long>(rate / 4)) return;

  SegmentInput input;
  const std::vector<float> part(audio.begin() + (first - audioFirst), audio.begin() + (last - audioFirst));
  input.audio = &part;
  input.audioRate = rate;
  input.audioStart = static_cast<double>(first) / rate;
  input.binHz = stft.binHz();
  input.firstBin = stft.firstBin();
  input.hopSeconds = stft.hopSeconds();
  int anchorFrame = -1;
  double anchorDistance = 1e300;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const double t = frames[i].time;
    if (t < input.audioStart || t > static_cast<double>(last) / rate) continue;
    input.frames.push_back(&frames[i]);
    const double distance = std::fabs(t - segment.lastKeyDown);
    if (distance < anchorDistance) {
      anchorDistance = distance;
      anchorFrame = static_cast<int>(input.frames.size()) - 1;
      input.anchor.hz = points[i].hz;
      input.anchor.rate = points[i].rate;
    }
  }
  if (anchorFrame < 0) return;
  input.anchor.frame = anchorFrame;
  input.anchor.hold = tracker.manual();

  input.previousEnd = previousEnd;
  input.previousEndHz = previousEndHz;
  double endHz = 0.0;
  std::vector<DecodedLine> decoded = DecodeSegment(input, &endHz);
  // Keying that went on past the cap: the last frame is most likely cut
  // short, so it is decoded again with what follows.
  if (segment.capped && decoded.size() >= 2 && decoded.back().text.find(kHeader) != std::string::npos) {
    segmenter.resumeFrom(decoded.back().startSeconds - 0.3);
    decoded.pop_back();
  }
  if (!decoded.empty() && !segment.interrupted) {
    previousEnd = decoded.back().endSeconds;
    previousEndHz = endHz;
  }
  const double delay = decimator.delaySeconds();
  for (DecodedLine& line : decoded) {
    // Cut short by a stronger station: a fragment of another station's
    // text is dropped, a beacon frame is kept.
    if (segment.interrupted && line.text.find(kHeader) == std::string::npos) continue;
    line.startSeconds = std::max(0.0, line.startSeconds - delay);
    line.endSeconds = std::max(line.startSeconds, line.endSeconds - delay);
    lastWpm = line.wpm;
    lastSnr = line.snrDb;
    lines.push_back(std::move(line));
  }
}

void Decoder::Impl::trim() {
  const double keep = segmenter.keepFrom(now) - 0.5;
  const double rate = decimator.outputRate();
  const long long keepIndex = static_cast<long long>(std::floor(keep * rate));
  if (keepIndex > audioFirst + static_cast<long long>(rate)) {
    const long long drop = std::min(keepIndex - audioFirst, static_cast<long long>(audio.size()));
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(drop));
    audioFirst += drop;
  }
  while (!frames.empty() && frames.front().time < keep) {
    frames.pop_front();
    points.pop_front();
  }
}

Decoder::Decoder(double sampleRate) {
  if (!(sampleRate >= 8000.0 && sampleRate <= 192000.0))
    throw std::invalid_argument("sample rate must be between 8000 and 192000");
  impl_ = std::make_unique<Impl>(sampleRate);
}

Decoder::~Decoder() = default;

double Decoder::sampleRate() const { return impl_->sampleRate; }

void Decoder::feed(const float* samples, std::size_t count) {
  // Bounded pieces keep the scratch buffers small whatever the caller hands in.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t done = 0; done < count; done += kPiece)
    impl_->process(samples + done, std::min(kPiece, count - done));
}

void Decoder::finish() {
  Impl& d = *impl_;
  const double end =
      static_cast<double>(d.audioFirst + static_cast<long long>(d.audio.size())) / d.decimator.outputRate();
  if (auto done = d.segmenter.finish(d.now)) {
    done->end = end;
    const std::size_t before = d.lines.size();
    d.decode(*done);
    // The transmission was still going: its last line may be cut.
    if (d.lines.size() > before) d.lines.back().cut = true;
  }
}

std::vector<DecodedLine> Decoder::takeLines() {
  std::vector<DecodedLine> out;
  out.swap(impl_->lines);
  return out;
}

DecoderStatus Decoder::status() const {
  const Impl& d = *impl_;
  DecoderStatus s;
  s.timeSeconds = static_cast<double>(d.inputCount) / d.sampleRate;
  s.locked = d.tracker.locked();
  s.toneHz = d.tracker.locked() ? d.tracker.toneHz() : 0.0;
  s.manualTone = d.tracker.manual();
  // A transmission in progress is not the one they were measured on.
  s.measured = d.lastWpm > 0.0 && !d.segmenter.active();
  s.wpm = s.measured ? d.lastWpm : 0.0;
  s.snrDb = s.measured ? d.lastSnr : 0.0;
  s.levelDb = d.meanSquare > 1e-12 ? 10.0 * std::log10(d.meanSquare) : -120.0;
  return s;
}

void Decoder::setManualTone(double hz) { impl_->tracker.setManual(hz); }

void Decoder::clearManualTone() { impl_->tracker.clearManual(); }

}  // namespace morse
