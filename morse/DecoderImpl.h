#pragma once

// The decoder's state, shared by MorseDecoder.cpp (following the signals)
// and DecoderLines.cpp (turning finished transmissions into lines).

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "morse/Decimator.h"
#include "morse/KeyingModel.h"
#include "morse/LineSegmenter.h"
#include "morse/MorseDecoder.h"
#include "morse/PartialCopy.h"
#include "morse/Stft.h"
#include "morse/ToneTracker.h"

namespace morse {

// What the live tracker said in one frame: where a segment's tone is known.
struct TrackPoint {
  double hz = 0.0;
  double rate = 0.0;
};

constexpr char kHeader[] = "qz9kvx kvlorb4";

// One signal being decoded: its tracker, its transmissions and where its
// tone was in each kept frame. The first channel finds and follows the
// strongest signal (or the held tone); the others are signals found beside
// it, each held on its own tone.
struct Channel {
  explicit Channel(const Stft& stft) : tracker(stft.binHz(), stft.firstBin(), stft.binCount(), stft.hopSeconds()) {}

  ToneTracker tracker;
  LineSegmenter segmenter;
  std::deque<TrackPoint> points;  // one per kept frame
  int generation = 0;
  // The tone at the last key-down.
  double keyDownHz = 0.0;
  double keyDownRate = 0.0;
  double keyDownTime = -1e9;
  // End of the last line given out (decimated clock) and its tone there.
  double previousEnd = -1e9;
  double previousEndHz = 0.0;
  double lastBeaconLine = -1e9;  // when its last line with the header ended
  std::optional<MeasuredKeying> keying;  // as measured on its last transmission
};

// Signals found beside the main one: at most this many channels in all, and
// a new one only this far from every channel's tone.
constexpr std::size_t kMaxChannels = 5;
constexpr double kApartHz = 90.0;
// A channel within this of another is following the same station.
constexpr double kSameHz = 45.0;
// A side channel silent this long, with nothing in progress, is let go.
constexpr double kSideIdleSeconds = 12.0;
constexpr int kSkimFrames = 8;
constexpr std::size_t kTrailFrames = 128;  // about 4 s
// How long after a line with the header a signal still counts as the beacon.
constexpr double kBeaconSeconds = 120.0;

struct Decoder::Impl {
  explicit Impl(double rate) : sampleRate(rate), decimator(rate), stft(decimator.outputRate()) {
    channels.emplace_back(stft);
  }

  void process(const float* samples, std::size_t count);
  void mainToneChanged();
  void skim();
  std::vector<DecodedLine> decodeText(const Segment& segment, std::size_t channel, double* endHz,
                                      std::optional<MeasuredKeying>* keying) const;
  bool whole(const Segment& segment, std::size_t channel);
  void decode(const Segment& segment, std::size_t channel);
  std::size_t copyChannel() const;
  void trim();

  double sampleRate;
  Decimator decimator;
  Stft stft;
  std::vector<Channel> channels;
  bool allStations = false;
  int frameCount = 0;

  // The recent decimated audio and its spectra, as far back as a
  // transmission in progress reaches.
  std::vector<float> audio;
  long long audioFirst = 0;  // decimated index of audio[0]
  std::deque<StftFrame> frames;
  double now = 0.0;  // decimated clock, last frame

  std::vector<float> scratch;
  std::vector<float> decimated;
  std::vector<StftFrame> newFrames;
  std::vector<DecodedLine> lines;
  // A segment decoded to see whether it holds a whole line, kept for when
  // it is ended there.
  struct Staged {
    std::size_t channel;
    double start, end, endHz;
    std::vector<DecodedLine> lines;
    std::optional<MeasuredKeying> keying;
  };
  std::optional<Staged> staged;
  // The last lines given out, to give none twice.
  struct Given {
    std::size_t channel;
    double start, end, hz;
  };
  std::deque<Given> given;

  long long inputCount = 0;
  double meanSquare = 0.0;
  double lastWpm = 0.0;
  double lastSnr = 0.0;
  PartialCopy copy;  // of the transmission in progress
};

}  // namespace morse
