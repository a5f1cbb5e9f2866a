#include "audiofile/StreamFeeder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace audio {

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

bool ReadWhole(int fd, std::string& data, std::size_t limit, const std::atomic<bool>* stop) {
  char buffer[1 << 16];
  for (;;) {
    if (Stopped(stop)) return false;
    if (!WaitReadable(fd, 200)) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category());
    if (n == 0) return true;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > limit) return false;
  }
}

StreamFeeder::StreamFeeder(int source, std::string prefix, const std::atomic<bool>* stop) : stop_(stop) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  readFd_ = ends[0];
  writeFd_ = ends[1];
  // The copy must not take the program's signals: SIGINT and SIGTERM are
  // for the main thread, and SIGPIPE (the reader went away) is seen as
  // EPIPE. The thread inherits the mask in force when it starts.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  thread_ = std::thread([this, source, prefix = std::move(prefix)] { copy(source, prefix); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

StreamFeeder::~StreamFeeder() {
  quit_ = true;
  if (thread_.joinable()) thread_.join();
}

void StreamFeeder::copy(int source, const std::string& prefix) {
  char buffer[1 << 16];
  bool open = WriteAll(writeFd_, prefix.data(), prefix.size());
  while (open && !quit_ && !Stopped(stop_)) {
    if (!WaitReadable(source, 200)) continue;
    const ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) sourceError_ = errno;
    if (n <= 0) break;
    open = WriteAll(writeFd_, buffer, static_cast<std::size_t>(n));
  }
  // The reader sees the end of the stream.
  ::close(writeFd_);
}

}  // namespace audio
