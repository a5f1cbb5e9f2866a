#pragma once

#include <string>
#include <vector>

// Writes mono samples as a recording: for the test fixtures and the
// evaluation harness, and for saving what was heard.
namespace audio {

enum class AudioFormat { Wav8, Wav16, Wav24, WavFloat, Flac, OggVorbis };

// Writes `samples` (full scale +-1) at `sampleRate`; with `channels` > 1
// every channel carries the same signal. Throws AudioFileError.
void WriteAudioFile(const std::string& path, const std::vector<float>& samples, int sampleRate, AudioFormat format,
                    int channels = 1);

}  // namespace audio
