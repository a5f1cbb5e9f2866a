#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Decodes a machine-keyed Morse (CW) beacon from mono audio samples. It
// streams: feed it blocks of any size as they come (a file or a sound card),
// and collect each finished transmission as a line of text.
namespace morse {

// One transmission, decoded.
struct DecodedLine {
  std::string text;           // lower case, words separated by one space
  double startSeconds = 0.0;  // key-down of its first element, from the first sample fed
  double endSeconds = 0.0;    // key-up of its last element
  double toneHz = 0.0;        // the tone it was heard on (mean over the line)
  double wpm = 0.0;           // the measured speed (PARIS words per minute)
  double snrDb = 0.0;         // key-down tone power over the noise power in 2500 Hz
  bool cut = false;           // finish() came while it was still being keyed: see CutLine.h
  bool otherStation = false;  // not the beacon's: no header, nor on a signal that carried it lately
};

// A signal being decoded, for a live display.
struct DecodedSignal {
  double toneHz = 0.0;
  bool keyDown = false;  // keyed down now
  bool beacon = false;   // its recent lines carry the beacon's header
};

// What the decoder hears now, for a live display.
struct DecoderStatus {
  double timeSeconds = 0.0;  // samples fed so far over the sample rate
  bool locked = false;       // a signal is being tracked
  double toneHz = 0.0;       // the tracked tone, or the held one; 0 when none
  bool manualTone = false;   // held by setManualTone() until clearManualTone()
  // Speed and SNR are measured on a whole transmission: they are the last
  // finished one's until the next begins, then unmeasured again (0).
  bool measured = false;
  double wpm = 0.0;
  double snrDb = 0.0;
  double levelDb = -120.0;  // input level: RMS of the recent input in dBFS
  std::vector<DecodedSignal> decodedSignals;  // every signal being decoded, the main one first
};

class Decoder {
 public:
  // Any rate from 8000 to 48000 samples per second.
  explicit Decoder(double sampleRate);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  double sampleRate() const;

  // Mono samples, full scale +-1. A line is finished at the latest 2 s after
  // its transmission ends; memory does not grow with the input's length.
  void feed(const float* samples, std::size_t count);
  // The end of the input: finishes the transmission in progress.
  void finish();
  // The lines finished since the last call, oldest first.
  std::vector<DecodedLine> takeLines();

  DecoderStatus status() const;
  // The text so far (lower case) of the transmission being received on the
  // held tone, else the beacon's signal, else the strongest; empty when
  // none is. It is read off the keying as it comes (PartialCopy.h), cheaply
  // but without the priors the finished line is decided with: its last
  // character may change as more is heard, and the line may differ.
  const std::string& partialText();
  // The speed of that transmission as far as partialText() last read it,
  // measured on its own dots and dashes (no whole-line search behind it);
  // 0 until both were heard.
  double partialWpm() const;

  // Holds the decoder on `hz` (300 to 1500) until clearManualTone().
  void setManualTone(double hz);
  // Back to finding and tracking the tone by itself ("Auto").
  // Neither cuts a transmission in progress: what was being received goes
  // on beside the new tone.
  void clearManualTone();

  // Every keyed signal in 300-1500 Hz is decoded side by side. By default
  // only the beacon's lines are given out (and a held tone's); with `all`,
  // every station's text too, marked otherStation.
  void setAllStations(bool all);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morse
