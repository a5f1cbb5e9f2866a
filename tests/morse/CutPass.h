#pragma once

#include <vector>

#include "morse/BeaconSynth.h"

namespace cuttest {

// The beacon line whose transmission the tests cut.
inline constexpr char kWholeLine[] = "4 qz9kvx kvlorb4 9 4.14v 0.13a 10.37d eeeeetettte";

// 8 kHz audio of kWholeLine at 20 WPM that stops two dots after the "4.1"
// of "4.14v": inside the character gap, where the token is not done.
inline std::vector<float> CutInsideTheVoltage() {
  morse::SynthOptions o;
  o.wpm = 20;
  o.snrDb = 20;
  o.amplitude = 0.2;
  o.seed = 3;
  // Keyed alone, the start of the line ends where the whole line's "4.1" does.
  const morse::SynthRecording prefix = morse::Synthesize({{"4 qz9kvx kvlorb4 9 4.1", 0.0}}, o);
  morse::SynthRecording whole = morse::Synthesize({{kWholeLine, 1.0}}, o);
  whole.samples.resize(static_cast<std::size_t>((prefix.lineEnds[0] + 2 * 1.2 / o.wpm) * o.sampleRate));
  return whole.samples;
}

}  // namespace cuttest
