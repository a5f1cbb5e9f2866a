/*
 * Lists the evaluation conditions in table order: each gives a row name, the SNRs it runs at, the
 * smaller set fldigi also decodes, and a setup lambda that changes the synthesizer options of one
 * recording. Setups that vary draw from the shared state with Uniform, so the order of draws
 * inside a lambda fixes the values each seeded recording gets; fixed setups ignore the state. The
 * last two rows add an effective speed and are keyed by ebook2cw, their setups leaving the options
 * as they are.
 */
#include "bench/MorseConditions.h"

#include "bench/MorseEvalSupport.h"

namespace morse_eval {

std::vector<Condition> Conditions() {
  return {
      {"plain 20 WPM",
       {-12, -11, -10, -9, -8, -7, -6, -5, -4, -2, 0, 5, 10},
       {-6, -3, 0},
       [](morse::SynthOptions&, std::uint32_t&) {}},
      {"drift 40 Hz/s",
       {-8, -7, -6, -5, -4, -3, -2, 0, 10},
       {-3},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.toneHz = 900;
         // One draw picks the sign, so about half the recordings drift down and half up.
         o.driftHzPerSec = Uniform(st, 0, 1) < 0.5 ? -40 : 40;
         o.driftSpanHz = 800;
       }},
      {"fading 50% 3-8 s",
       {-8, -6, -4, -2, 0, 2, 10},
       {0},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.fadeDepth = 0.5;
         o.fadePeriod = Uniform(st, 3, 8);
       }},
      {"weaker station 120-200 Hz",
       {-8, -6, -4, -2, 0, 2, 10},
       {0},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.toneHz = 800;
         o.interferer = true;
         // Two draws, side first and then offset: 0.7 and then 0.25 give +1 × (120 + 80 × 0.25) =
         // +140 Hz.
         o.interfererOffsetHz = (Uniform(st, 0, 1) < 0.5 ? -1 : 1) * Uniform(st, 120, 200);
       }},
      {"12-30 WPM 400-1200 Hz 8-48k",
       {-9, -8, -7, -6, -5, -3, 0, 10},
       {-3},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         static const double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
         o.wpm = Uniform(st, 12, 30);
         o.toneHz = Uniform(st, 400, 1200);
         // The cast truncates a draw in [0, 7) to an index from 0 to 6 into the seven rates.
         o.sampleRate = rates[static_cast<int>(Uniform(st, 0, 7)) % 7];
       }},
      {"heavy weight +0.3 dot",
       {-6, -3, 0, 3, 10},
       {0},
       [](morse::SynthOptions& o, std::uint32_t&) { o.weightDots = 0.3; }},
      {"light weight -0.3 dot",
       {-6, -3, 0, 3, 10},
       {0},
       [](morse::SynthOptions& o, std::uint32_t&) { o.weightDots = -0.3; }},
      {"Farnsworth gaps 5/11",
       {-6, -3, 0, 3, 10},
       {0},
       [](morse::SynthOptions& o, std::uint32_t&) {
         // Character and word gaps are given in dots, wider than the usual 3 and 7.
         o.charGapDots = 5;
         o.wordGapDots = 11;
       }},
      {"jitter 5%",
       {-6, -3, 0, 3, 10},
       {0},
       [](morse::SynthOptions& o, std::uint32_t&) { o.jitter = 0.05; }},
      {"fading 80% 2-5 s",
       {0, 3, 6, 10},
       {6},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.fadeDepth = 0.8;
         o.fadePeriod = Uniform(st, 2, 5);
       }},
      {"fading 90% 2-5 s",
       {3, 6, 10},
       {10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.fadeDepth = 0.9;
         o.fadePeriod = Uniform(st, 2, 5);
       }},
      {"equal station 300-600 Hz",
       {0, 3, 6, 10},
       {3},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.toneHz = 900;
         o.interferer = true;
         o.interfererDb = 0;
         // interfererDb 0 puts the second station at the beacon's level, and it keys throughout
         // rather than only in the pauses.
         o.interfererContinuous = true;
         o.interfererOffsetHz = (Uniform(st, 0, 1) < 0.5 ? -1 : 1) * Uniform(st, 300, 600);
       }},
      {"ebook2cw 20 WPM", {-6, -3, 0, 10}, {-3}, [](morse::SynthOptions&, std::uint32_t&) {}, 20},
      {"ebook2cw Farnsworth 20/12", {-6, -3, 0, 10}, {-3}, [](morse::SynthOptions&, std::uint32_t&) {}, 12},
  };
}

}  // namespace morse_eval
