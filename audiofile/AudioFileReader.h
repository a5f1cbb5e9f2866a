#pragma once

#include <atomic>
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

  // FLAC needs to seek, so FLAC from a pipe is held whole in memory, up to
  // this many bytes; a longer one is refused.
  static constexpr std::size_t kFlacPipeLimit = std::size_t{128} << 20;

  // Opens `path` once; "-" reads standard input. A regular file is read by
  // libsndfile directly; a pipe, a FIFO or a device is read as it arrives,
  // in bounded memory (FLAC excepted, see kFlacPipeLimit). When `stop` is
  // given, a stream ends (as at the end of its input) soon after *stop
  // becomes true. Throws AudioFileError.
  explicit AudioFileReader(const std::string& path, const std::atomic<bool>* stop = nullptr);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  double sampleRate() const;
  int channels() const;
  std::int64_t frames() const;
  double durationSeconds() const;
  // "WAV 16-bit", "FLAC 24-bit", "OGG Vorbis", ...
  std::string formatName() const;
  // Read from a pipe, a FIFO or a device as the data arrives, rather than
  // from a regular file.
  bool isStream() const;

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
