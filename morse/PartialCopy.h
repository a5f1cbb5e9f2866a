#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "morse/LineSegmenter.h"

namespace morse {

// The text so far of the transmission being received, for a live display.
// The finished line is decided by a search over the whole transmission;
// doing that again every half second would cost many times the decoding
// itself. This copy is read off the keying as the audio comes instead, at a
// cost that grows only with the audio: the tone mixed down and smoothed
// over a third of a dot, key-down where its power crosses a threshold
// between the tone's level and the noise's (both followed as they come),
// each key-down and key-up run's length sorted into dots and dashes and the
// three gaps by the transmission's own unit. So its text is tentative: the
// finished line that follows it may differ in a few characters.
class PartialCopy {
 public:
  // The tone (Hz) at a time (seconds on the decimated clock).
  using ToneAt = std::function<double(double seconds)>;

  // The text of `sofar`, the transmission in progress on `channel` (none:
  // nothing is being received), with the decimated audio up to the end of
  // `audio` (`audioFirst`: the index of its first sample; `rate` samples a
  // second), keyed with a dot of about `dot` seconds as far as is known.
  // Lower case, words separated by one space, the character being keyed
  // last; empty when nothing is being received. Another transmission than
  // the last call's is begun afresh.
  const std::string& update(std::size_t channel, const std::optional<Segment>& sofar, const std::vector<float>& audio,
                            long long audioFirst, double rate, double dot, const ToneAt& toneAt);
  // The speed (PARIS words per minute) the last update() measured on the
  // transmission's own elements; 0 until it has heard both dots and dashes.
  double wpm() const { return wpm_; }

 private:
  struct Run {
    bool mark;
    double seconds;
  };
  void follow(std::size_t channel, double start, double rate, double dot);
  void clear() { *this = PartialCopy(); }
  // Samples from index `first` on (normally next_; anything between is no
  // longer there and is passed over).
  void feed(const float* samples, std::size_t count, long long first, const ToneAt& toneAt);
  // `guessDot`: the dot taken while the runs cannot tell it (all dots or
  // all dashes so far). `unit`: the dot measured, 0 while it is a guess.
  std::string text(double guessDot, double& unit) const;
  void block(std::complex<double> value);
  void change(bool down, long long at);

  bool following_ = false;
  std::size_t channel_ = 0;
  double start_ = 0.0;
  double rate_ = 0.0;
  int factor_ = 1;  // decimated samples per block
  long long next_ = 0;
  double phase_ = 0.0;
  double step_ = 0.0;
  std::complex<double> osc_, rotate_;
  std::complex<double> sum_;
  int summed_ = 0;
  std::vector<std::complex<double>> box_;  // the last blocks, smoothed over
  int hold_ = 1;
  long long longestFirst_ = 0;  // blocks a first key-down may last
  std::complex<double> boxSum_;
  long long blocks_ = 0;
  double noise_ = 0.0, signal_ = 0.0;
  long long noiseCount_ = 0, signalCount_ = 0;
  bool down_ = false;
  int pending_ = 0;         // blocks the other state has held
  long long runStart_ = 0;  // block where the current run began
  std::vector<Run> runs_;   // finished runs, from the first key-down on
  std::string text_;
  double wpm_ = 0.0;
};

}  // namespace morse
