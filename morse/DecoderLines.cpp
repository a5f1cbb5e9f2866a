#include <algorithm>
#include <cmath>

#include "morse/CutLine.h"
#include "morse/DecoderImpl.h"
#include "morse/SegmentDecoder.h"

// Turning a finished transmission into the lines given out: decoding it,
// telling the beacon's lines from other stations', and giving none twice.
namespace morse {

namespace {

bool CarriesHeader(const std::string& text) {
  return text.find("qz9kvx") != std::string::npos || text.find("kvlorb4") != std::string::npos;
}

}  // namespace

std::vector<DecodedLine> Decoder::Impl::decodeText(const Segment& segment, std::size_t channel, double* endHz,
                                                   std::optional<MeasuredKeying>* keying) const {
  const Channel& c = channels[channel];
  const double rate = decimator.outputRate();
  const long long first = std::max(audioFirst, static_cast<long long>(std::floor(segment.start * rate)));
  const long long last = std::min(audioFirst + static_cast<long long>(audio.size()),
                                  static_cast<long long>(std::ceil(segment.end * rate)));
  if (last - first < static_cast<long long>(rate / 4)) return {};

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
      input.anchor.hz = c.points[i].hz;
      input.anchor.rate = c.points[i].rate;
    }
  }
  if (anchorFrame < 0) return {};
  input.anchor.frame = anchorFrame;
  input.anchor.hold = c.tracker.manual();

  input.previousEnd = c.previousEnd;
  input.previousEndHz = c.previousEndHz;
  input.lastKeying = c.keying;
  return DecodeSegment(input, endHz, keying);
}

// Asked by the segmenter when a run of key-down late in a pause leaves the
// end of a transmission in doubt.
bool Decoder::Impl::whole(const Segment& segment, std::size_t channel) {
  Staged s{channel, segment.start, segment.end, 0.0, {}, channels[channel].keying};
  s.lines = decodeText(segment, channel, &s.endHz, &s.keying);
  if (s.lines.empty() || !WholeBeaconLine(s.lines.back().text)) return false;
  staged = std::move(s);
  return true;
}

void Decoder::Impl::decode(const Segment& segment, std::size_t channel) {
  Channel& c = channels[channel];
  double endHz = 0.0;
  std::vector<DecodedLine> decoded;
  if (staged && staged->channel == channel && staged->start == segment.start && staged->end == segment.end) {
    decoded = std::move(staged->lines);
    endHz = staged->endHz;
    c.keying = staged->keying;
  } else {
    decoded = decodeText(segment, channel, &endHz, &c.keying);
  }
  staged.reset();
  // Keying that went on past the cap: the last frame is most likely cut
  // short, so it is decoded again with what follows.
  if (segment.capped && decoded.size() >= 2 && decoded.back().text.find(kHeader) != std::string::npos) {
    c.segmenter.resumeFrom(decoded.back().startSeconds - 0.3);
    decoded.pop_back();
  }
  if (!decoded.empty() && !segment.interrupted) {
    c.previousEnd = decoded.back().endSeconds;
    c.previousEndHz = endHz;
  }
  const double delay = decimator.delaySeconds();
  for (DecodedLine& line : decoded) {
    // Cut short by a stronger station: a fragment of another station's
    // text is dropped, a beacon frame is kept.
    if (segment.interrupted && line.text.find(kHeader) == std::string::npos) continue;
    // The beacon's lines: those with the header, and the others of a signal
    // that carried it lately (a header lost in the noise), or of the main
    // signal found by itself while no other carries it. A held tone's text
    // is what was asked for; the rest only when every station's is.
    const bool header = CarriesHeader(line.text);
    bool elsewhere = false;
    for (std::size_t j = 0; j < channels.size(); ++j)
      elsewhere = elsewhere || (j != channel && now - channels[j].lastBeaconLine < kBeaconSeconds);
    const bool beacon = header || line.startSeconds - c.lastBeaconLine < kBeaconSeconds ||
                        (channel == 0 && !c.tracker.manual() && !elsewhere);
    if (header) c.lastBeaconLine = line.endSeconds;
    line.otherStation = !beacon;
    if (!beacon && !allStations && !(channel == 0 && c.tracker.manual())) continue;
    line.startSeconds = std::max(0.0, line.startSeconds - delay);
    line.endSeconds = std::max(line.startSeconds, line.endSeconds - delay);
    lastWpm = line.wpm;
    lastSnr = line.snrDb;
    // Two channels that followed one station for a while give its line
    // twice: the second is dropped.
    const double mid = (line.startSeconds + line.endSeconds) / 2;
    const bool twice = std::any_of(given.begin(), given.end(), [&](const Given& g) {
      return g.channel != channel && mid > g.start && mid < g.end && std::fabs(g.hz - line.toneHz) < kApartHz;
    });
    if (twice) continue;
    given.push_back({channel, line.startSeconds, line.endSeconds, line.toneHz});
    if (given.size() > 16) given.pop_front();
    lines.push_back(std::move(line));
  }
}

}  // namespace morse
