#include "morse/MorseDecoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "morse/DecoderImpl.h"

namespace morse {

namespace {

// Samples beyond this are clipped: keeps every power sum finite whatever
// the input holds.
constexpr float kClip = 1000.0f;

}  // namespace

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
    now = frame.time;
    for (Channel& c : channels) {
      c.tracker.update(frame);
      c.points.push_back({c.tracker.toneHz(), c.tracker.driftHzPerSec()});
    }
    frames.push_back(std::move(frame));
    if (channels[0].tracker.toneGeneration() != channels[0].generation) mainToneChanged();
    for (std::size_t i = 0; i < channels.size(); ++i) {
      Channel& c = channels[i];
      const bool keyDown = c.tracker.locked() && c.tracker.keyDown();
      if (keyDown) {
        c.keyDownHz = c.tracker.toneHz();
        c.keyDownRate = c.tracker.driftHzPerSec();
        c.keyDownTime = now;
      }
      const auto wholeLine = [this, i](const Segment& s) { return whole(s, i); };
      if (auto done = c.segmenter.update(now, keyDown, wholeLine)) decode(*done, i);
    }
    if (++frameCount % kSkimFrames == 0) skim();
  }
  trim();
}

// The main channel took another tone (a stronger station, a held tone, or
// back to finding one). Nothing in progress is cut: what it was receiving
// goes on in a channel of its own, and a channel that was already decoding
// the new tone becomes the main one.
void Decoder::Impl::mainToneChanged() {
  Channel& main = channels[0];
  main.generation = main.tracker.toneGeneration();
  // Near where the last key-down's tone has drifted to since, or within
  // what the largest drift (50 Hz/s, either way) allows: the same station
  // found again.
  const double since = now - main.keyDownTime;
  const double expected = main.keyDownHz + main.keyDownRate * since;
  const double found = main.tracker.toneHz();
  const bool other = main.keyDownHz == 0.0 || (std::fabs(expected - found) > 80.0 + 10.0 * since &&
                                               std::fabs(main.keyDownHz - found) > 60.0 + 50.0 * since);
  if (!other) {
    main.segmenter.newTone(now, false);
    return;
  }
  // A station whose tone has drifted out of the band by now is not
  // listened for (nor counted as the beacon's elsewhere); only what it was
  // still keying is decoded.
  const bool inBand = expected >= ToneTracker::kLowHz && expected <= ToneTracker::kHighHz;
  std::optional<Channel> previous;
  if (main.keyDownHz != 0.0 && ((since < kSideIdleSeconds && inBand) || main.segmenter.active())) {
    previous = main;
    previous->tracker.setManual(expected);
    previous->generation = previous->tracker.toneGeneration();
  }
  auto same = std::find_if(channels.begin() + 1, channels.end(), [&](const Channel& c) {
    return std::fabs(c.tracker.toneHz() - found) < kSameHz;
  });
  const ToneTracker tracker = main.tracker;
  // The new tone's transmission reaches back before it was found, maybe
  // into the last line given out: on (nearly) that tone, none of it twice.
  const double previousEnd = main.previousEnd;
  const double previousEndHz = main.previousEndHz;
  if (same != channels.end()) {
    main = std::move(*same);
    channels.erase(same);
  } else {
    main = Channel(stft);
    main.points.assign(frames.size(), TrackPoint{found, 0.0});
    main.segmenter.newTone(now, true);
  }
  channels[0].tracker = tracker;
  channels[0].generation = tracker.toneGeneration();
  if (channels[0].previousEnd < previousEnd) {
    channels[0].previousEnd = previousEnd;
    channels[0].previousEndHz = previousEndHz;
  }
  if (previous) channels.push_back(std::move(*previous));
}

// Looks for keyed signals that no channel decodes yet, and lets go of side
// channels that have fallen silent or joined another's tone.
void Decoder::Impl::skim() {
  const Channel& main = channels[0];
  for (std::size_t i = channels.size(); i-- > 1;) {
    const Channel& c = channels[i];
    if (c.segmenter.active()) continue;
    bool joined = false;
    for (std::size_t j = 0; j < i && !joined; ++j)
      joined = channels[j].tracker.locked() && std::fabs(channels[j].tracker.toneHz() - c.tracker.toneHz()) < kSameHz;
    if (joined || c.tracker.idleSeconds() > kSideIdleSeconds)
      channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!main.tracker.locked() || channels.size() >= kMaxChannels) return;
  for (double hz : main.tracker.keyedTones(kApartHz)) {
    if (channels.size() >= kMaxChannels) break;
    // Where a channel's tone was in the last seconds is its own trail (a
    // drifting tone smears the average), not another station.
    const bool known = std::any_of(channels.begin(), channels.end(), [&](const Channel& c) {
      if (!c.tracker.locked()) return false;
      const std::size_t recent = std::min(c.points.size(), kTrailFrames);
      for (std::size_t k = c.points.size() - recent; k < c.points.size(); ++k)
        if (std::fabs(c.points[k].hz - hz) < kApartHz) return true;
      return std::fabs(c.tracker.toneHz() - hz) < kApartHz;
    });
    if (known) continue;
    Channel side(stft);
    side.tracker = channels[0].tracker;
    side.tracker.setManual(hz);
    side.generation = side.tracker.toneGeneration();
    side.points.assign(frames.size(), TrackPoint{hz, 0.0});
    // Its transmission began before it stood out of the average.
    side.segmenter.newTone(now, true);
    channels.push_back(std::move(side));
  }
}

void Decoder::Impl::trim() {
  double keep = now;
  for (const Channel& c : channels) keep = std::min(keep, c.segmenter.keepFrom(now));
  keep -= 0.5;
  const double rate = decimator.outputRate();
  const long long keepIndex = static_cast<long long>(std::floor(keep * rate));
  if (keepIndex > audioFirst + static_cast<long long>(rate)) {
    const long long drop = std::min(keepIndex - audioFirst, static_cast<long long>(audio.size()));
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(drop));
    audioFirst += drop;
  }
  while (!frames.empty() && frames.front().time < keep) {
    frames.pop_front();
    for (Channel& c : channels) c.points.pop_front();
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
  for (std::size_t i = 0; i < d.channels.size(); ++i)
    if (auto done = d.channels[i].segmenter.finish(d.now)) {
      done->end = end;
      const std::size_t before = d.lines.size();
      d.decode(*done, i);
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
  const Channel& main = d.channels[0];
  s.locked = main.tracker.locked();
  s.toneHz = main.tracker.locked() ? main.tracker.toneHz() : 0.0;
  s.manualTone = main.tracker.manual();
  for (const Channel& c : d.channels) {
    if (!c.tracker.locked()) continue;
    // The beacon's: a line with the header within the last two minutes.
    s.decodedSignals.push_back({c.tracker.toneHz(), c.tracker.keyDown(), d.now - c.lastBeaconLine < kBeaconSeconds});
  }
  // A transmission in progress is not the one they were measured on.
  s.measured = d.lastWpm > 0.0 && !main.segmenter.active();
  s.wpm = s.measured ? d.lastWpm : 0.0;
  s.snrDb = s.measured ? d.lastSnr : 0.0;
  s.levelDb = d.meanSquare > 1e-12 ? 10.0 * std::log10(d.meanSquare) : -120.0;
  return s;
}

// The signal whose copy a live display shows: the held tone's, else the
// beacon's (one receiving, if two followed it), else the strongest.
std::size_t Decoder::Impl::copyChannel() const {
  if (channels[0].tracker.manual()) return 0;
  std::size_t beacon = channels.size();
  for (std::size_t i = 0; i < channels.size(); ++i)
    if (now - channels[i].lastBeaconLine < kBeaconSeconds &&
        (beacon == channels.size() || channels[i].segmenter.active()))
      beacon = i;
  return beacon < channels.size() ? beacon : 0;
}

const std::string& Decoder::partialText() {
  Impl& d = *impl_;
  const std::size_t channel = d.copyChannel();
  const Channel& c = d.channels[channel];
  const auto toneAt = [&](double t) {
    const auto after = std::upper_bound(d.frames.begin(), d.frames.end(), t,
                                        [](double v, const StftFrame& f) { return v < f.time; });
    const auto i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - d.frames.begin() - 1, 0));
    return i < c.points.size() ? c.points[i].hz : c.tracker.toneHz();
  };
  // The dot of the speed last measured, else of 20 WPM.
  return d.copy.update(channel, c.segmenter.inProgress(d.now), d.audio, d.audioFirst, d.decimator.outputRate(),
                       1.2 / (d.lastWpm > 0.0 ? d.lastWpm : 20.0), toneAt);
}

double Decoder::partialWpm() const { return impl_->copy.wpm(); }

void Decoder::setManualTone(double hz) { impl_->channels[0].tracker.setManual(hz); }

void Decoder::clearManualTone() { impl_->channels[0].tracker.clearManual(); }

void Decoder::setAllStations(bool all) { impl_->allStations = all; }

}  // namespace morse
