#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

// libsndfile reads WAV and Ogg from a pipe as they arrive, but it has to
// see the stream from its first byte, and the first bytes were already
// taken to tell FLAC (which cannot be read that way) from the rest. The
// feeder hands libsndfile a pipe of its own that carries those bytes and
// then everything the input brings, copied on a thread.
namespace audio {

class StreamFeeder {
 public:
  // Copies `prefix`, then `source` to its end, into the pipe readFd()
  // reads; ends early soon after *stop (when given) becomes true. Does not
  // close `source`. Throws std::system_error when no pipe can be made.
  StreamFeeder(int source, std::string prefix, const std::atomic<bool>* stop);
  // Stops copying; the reading end must be closed first.
  ~StreamFeeder();
  StreamFeeder(const StreamFeeder&) = delete;
  StreamFeeder& operator=(const StreamFeeder&) = delete;

  // The end libsndfile reads. Its owner closes it before destroying the
  // feeder, so that the copy cannot stay blocked on a full pipe.
  int readFd() const { return readFd_; }
  // The source could not be read (errno value), 0 if not.
  int sourceError() const { return sourceError_.load(); }

 private:
  void copy(int source, const std::string& prefix);

  int readFd_ = -1;
  int writeFd_ = -1;
  std::atomic<bool> quit_{false};
  std::atomic<int> sourceError_{0};
  const std::atomic<bool>* stop_;
  std::thread thread_;
};

// Reads `fd` to its end into `data`, after what it already holds. False
// when more than `limit` bytes come (what was read stays), or *stop became
// true. Throws std::system_error on a read error.
bool ReadWhole(int fd, std::string& data, std::size_t limit, const std::atomic<bool>* stop);

// Waits up to `timeoutMs` for `fd` to have data (or its end). False on a
// timeout or an interrupting signal.
bool WaitReadable(int fd, int timeoutMs);

}  // namespace audio
