/*
 * Turns SIGINT and SIGTERM into a shared stop flag, and reads raw interleaved 16-bit frames from a
 * descriptor, mixed to mono. RawInput::read polls in short steps so that it sees the flag, and it
 * carries a split frame over to the next read.
 */
#include "audiofile/LiveInput.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "audiofile/Pcm16.h"
#include "audiofile/StreamFeeder.h"

namespace morsecli {

namespace {

std::atomic<bool> stopFlag{false};
volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) {
  stopSignal = signal;
  stopFlag = true;
}

}  // namespace

const std::atomic<bool>* CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns and sees the flag
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return &stopFlag;
}

int StopSignal() { return stopSignal; }

RawInput::RawInput(const std::string& path, int channels, const std::atomic<bool>* stop)
    : channels_(channels), stop_(stop), bytes_(static_cast<std::size_t>(channels) * 2 * 4096) {
  // "-" borrows standard input; own_ stays false, so the destructor leaves that descriptor open.
  if (path == "-") {
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
  own_ = true;
}

RawInput::~RawInput() {
  if (own_) ::close(fd_);
}

std::size_t RawInput::read(float* out, std::size_t maxFrames) {
  const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels_);
  const std::size_t want = std::min(maxFrames * frameBytes, bytes_.size());
  while (!(stop_ && *stop_)) {
    // A timeout or an interrupting signal gives false, and the loop checks the stop flag again.
    if (!audio::WaitReadable(fd_, 200)) continue;
    const ssize_t n = ::read(fd_, bytes_.data() + held_, want - held_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw std::runtime_error(std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) return 0;
    const std::size_t have = held_ + static_cast<std::size_t>(n);
    const std::size_t frames = have / frameBytes;
    audio::Pcm16ToMono(bytes_.data(), frames, channels_, out);
    // The bytes of an incomplete frame move to the front. For example, with 2 channels (4-byte
    // frames) and 10 bytes in hand, 2 frames go out and 2 bytes wait.
    held_ = have - frames * frameBytes;
    std::memmove(bytes_.data(), bytes_.data() + frames * frameBytes, held_);
    // When only part of a frame has come, it reads again, because returning 0 would mean the end
    // of the input.
    if (frames > 0) return frames;
  }
  return 0;
}

}  // namespace morsecli
