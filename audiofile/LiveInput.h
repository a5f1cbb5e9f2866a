#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// kvlorb4-morse's live inputs: raw samples from a pipe as they arrive, and
// SIGINT/SIGTERM turned into a request to finish the line in progress.
namespace morsecli {

// Raw 16-bit signed little-endian frames (rtl_fm's output) from standard
// input ("-"), a FIFO or a file, opened once.
class RawInput {
 public:
  // Throws std::runtime_error with the system's reason.
  RawInput(const std::string& path, int channels, const std::atomic<bool>* stop);
  ~RawInput();
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

  // Waits for data and hands out what has come, up to `maxFrames` mono
  // samples; 0 at the end of the input or once *stop is true.
  std::size_t read(float* out, std::size_t maxFrames);

 private:
  int fd_ = -1;
  bool own_ = false;
  int channels_;
  const std::atomic<bool>* stop_;
  std::vector<unsigned char> bytes_;
  std::size_t held_ = 0;  // bytes of a frame split between two reads
};

// From now on SIGINT and SIGTERM set the flag returned (and are not
// restarted over), so the program can print the line in progress and end.
const std::atomic<bool>* CatchStopSignals();
// The signal that set the flag, 0 if none.
int StopSignal();

}  // namespace morsecli
