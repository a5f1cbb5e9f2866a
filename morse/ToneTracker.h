#pragma once

#include <vector>

#include "morse/Stft.h"

namespace morse {

// Finds the strongest steady tone between 300 and 1500 Hz, follows it while
// it drifts, and says in each frame whether it is keyed down. A station
// that appears elsewhere takes over only when it is clearly stronger, so a
// weaker neighbour cannot capture the decoder while the beacon pauses.
class ToneTracker {
 public:
  // The band searched for stations.
  static constexpr double kLowHz = 300.0;
  static constexpr double kHighHz = 1500.0;

  ToneTracker(double binHz, int firstBin, int binCount, double hopSeconds);

  void update(const StftFrame& frame);

  bool locked() const { return locked_; }
  double toneHz() const { return toneHz_; }
  double driftHzPerSec() const { return rate_; }
  // The tracked tone is keyed down in the last frame.
  bool keyDown() const { return keyDown_; }
  // Counts the tones taken (first lock, a stronger station, a manual one):
  // a change ends the transmission in progress.
  int toneGeneration() const { return generation_; }
  bool manual() const { return manual_; }
  // Seconds since the tracked tone was last keyed down.
  double idleSeconds() const { return idleSeconds_; }

  // Holds the tone near `hz`: it is followed while it drifts, but no other
  // station takes over and it is not let go.
  void setManual(double hz);
  void clearManual();

  // Every keyed tone in the band now (averaged over about 3 s, keyed down
  // in the last frames), strongest first, at least `apartHz` apart.
  std::vector<double> keyedTones(double apartHz) const;

 private:
  double binOf(double hz) const { return hz / binHz_ - firstBin_; }
  double hzOf(double bin) const { return (bin + firstBin_) * binHz_; }
  void take(double hz);

  double binHz_;
  int firstBin_;
  int binCount_;
  double hop_;
  int searchLow_;
  int searchHigh_;
  bool haveNoise_ = false;
  double noise_ = 0.0;
  std::vector<float> ratio_;
  std::vector<float> acquire_;  // ~1 s average, for finding a tone
  std::vector<float> longer_;   // ~3 s average, for comparing stations
  std::vector<std::vector<float>> recent_;
  int recentNext_ = 0;
  std::vector<float> recentMean_;

  bool locked_ = false;
  bool manual_ = false;
  double toneHz_ = 0.0;
  double rate_ = 0.0;
  bool keyDown_ = false;
  int generation_ = 0;
  double idleSeconds_ = 0.0;
};

}  // namespace morse
