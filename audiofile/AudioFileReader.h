#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// Reads a recording (WAV, FLAC, OGG/Vorbis and the other formats libsndfile
// knows) as blocks of mono float samples, channels mixed, for the Morse
// decoder: the command-line program and the window's audio file input.
namespace audio {

// Why a file cannot be read or decoded, in words for the user.
class AudioFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AudioFileReader {
 public:
  // The lowest and highest sample rate the decoder takes.
  static constexpr double kMinRate = 8000;
  static constexpr double kMaxRate = 48000;

  // Opens `path`; "-" reads standard input (read whole into memory first,
  // since most formats need to seek). Throws AudioFileError.
  explicit AudioFileReader(const std::string& path);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  double sampleRate() const;
  int channels() const;
  std::int64_t frames() const;
  double durationSeconds() const;
  // "WAV 16-bit", "FLAC 24-bit", "OGG Vorbis", ...
  std::string formatName() const;

  // Reads up to `maxFrames` mono samples (full scale +-1) into `out`; 0 at
  // the end. Throws AudioFileError when the data stops short of what the
  // header announces (a truncated file) or cannot be decoded; the samples
  // before that point have already been handed out.
  std::size_t read(float* out, std::size_t maxFrames);

  // Share of the file read so far, 0 to 1.
  double progress() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace audio
