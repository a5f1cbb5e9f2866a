#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace audio {

// Writes mono audio to a FLAC file as it arrives, so that a pass can be
// decoded again later. The file is complete (headers written, length right)
// once close() has run, which the destructor does too; in between, what has
// been written is pushed to the disk every few seconds, so even a file that
// was never closed holds the audio up to then.
class FlacRecorder {
 public:
  FlacRecorder();
  ~FlacRecorder();
  FlacRecorder(const FlacRecorder&) = delete;
  FlacRecorder& operator=(const FlacRecorder&) = delete;

  // Creates `path` (16-bit FLAC at `sampleRate`). False, with `error` set,
  // when it cannot be created.
  bool open(const std::string& path, int sampleRate, std::string* error);
  bool isOpen() const;
  const std::string& path() const { return path_; }

  // Samples at full scale +-1; louder ones are clipped. False when the disk
  // refuses them (full, gone); the recording is closed then.
  bool write(const float* samples, std::size_t count, std::string* error);
  // Finishes the file: its header gets the final length.
  void close();

  // Seconds written so far.
  double seconds() const;

 private:
  struct File;
  std::unique_ptr<File> file_;
  std::string path_;
  int sampleRate_ = 0;
  long long written_ = 0;
  long long sinceSync_ = 0;
};

}  // namespace audio
