/*
 * Writes mono samples to a sound file in one of six libsndfile formats. Each sample is copied to
 * every channel, a block of 4096 frames at a time, so memory stays bounded whatever the length.
 * Any failure to open, write or close becomes an AudioFileError naming the path.
 */
#include "audiofile/AudioFileWriter.h"

#include <sndfile.h>

#include <algorithm>

#include "audiofile/AudioFileReader.h"

namespace audio {

void WriteAudioFile(const std::string& path, const std::vector<float>& samples, int sampleRate, AudioFormat format,
                    int channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  // FLAC is always written as 16-bit PCM here.
  switch (format) {
    case AudioFormat::Wav8:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
      break;
    case AudioFormat::Wav16:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      break;
    case AudioFormat::Wav24:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
      break;
    case AudioFormat::WavFloat:
      info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
      break;
    case AudioFormat::Flac:
      info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      break;
    case AudioFormat::OggVorbis:
      info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
      break;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw AudioFileError(path + ": " + sf_strerror(nullptr));
  // Integer formats clip rather than wrap what lies beyond full scale.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<float> frames;
  // For example, 10000 samples are written as blocks of 4096, 4096 and 1808 frames.
  const std::size_t block = 4096;
  for (std::size_t first = 0; first < samples.size(); first += block) {
    const std::size_t count = std::min(block, samples.size() - first);
    frames.resize(count * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < count; ++i)
      std::fill_n(frames.begin() + static_cast<std::ptrdiff_t>(i * static_cast<std::size_t>(channels)), channels,
                  samples[first + i]);
    // The count is in frames, not floats, so with several channels it still equals the number of
    // samples in the block.
    if (sf_writef_float(file, frames.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
      const std::string reason = sf_strerror(file);
      sf_close(file);
      throw AudioFileError(path + ": " + reason);
    }
  }
  // Closing can fail too, because closing finishes the file; that failure is reported as well.
  if (sf_close(file) != 0) throw AudioFileError(path + ": cannot finish writing");
}

}  // namespace audio
