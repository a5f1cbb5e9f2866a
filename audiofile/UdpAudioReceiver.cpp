/*
 * Binds a UDP socket for 16-bit little-endian PCM and turns the packets that arrive into mono
 * float samples. The constructor resolves and binds the endpoint, then reads back the port.
 * receive() waits on the socket and drains what is queued. The first packet's source address locks
 * in the sender, and later packets from other sources only bump a counter. Packet counts and the
 * time of the last audio live in atomics, so another thread can read them while receive() runs.
 */
#include "audiofile/UdpAudioReceiver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audiofile/Pcm16.h"

namespace audio {

namespace {

// A bare tick count fits in std::atomic, and secondsWithoutAudio() turns it back into a
// steady_clock duration.
std::chrono::steady_clock::rep Ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::string Describe(const sockaddr_storage& from) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<const sockaddr*>(&from), sizeof from, host, sizeof host, port, sizeof port,
              NI_NUMERICHOST | NI_NUMERICSERV);
  const bool v6 = from.ss_family == AF_INET6;
  return (v6 ? "[" : "") + std::string(host) + (v6 ? "]:" : ":") + port;
}

}  // namespace

std::string ParseUdpEndpoint(const std::string& text, UdpEndpoint& endpoint) {
  std::string port = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos) return "expected [ADDRESS]:PORT: " + text;
    endpoint.address = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    endpoint.address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (port.empty()) return text.empty() ? "no port given" : "no port after the address: " + text;
  char* end = nullptr;
  const long number = std::strtol(port.c_str(), &end, 10);
  // The end pointer must reach the terminator, so "73a" is refused. Port 0 is accepted and lets
  // the system pick one.
  if (*end != '\0' || number < 0 || number > 65535) return "not a UDP port: " + port;
  // This is checked after the port, so ":7355" is reported as lacking an address.
  if (endpoint.address.empty()) return "no address before the port: " + text;
  endpoint.port = static_cast<int>(number);
  return {};
}

UdpAudioReceiver::UdpAudioReceiver(const UdpEndpoint& endpoint, const UdpAudioFormat& format)
    : format_(format), packet_(65536), lastAudio_(Ticks()) {
  if (format.channels < 1 || format.channels > 8) throw UdpAudioError("1 to 8 channels");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(endpoint.port);
  if (const int e = getaddrinfo(endpoint.address.c_str(), service.c_str(), &hints, &found))
    throw UdpAudioError(endpoint.address + ": " + gai_strerror(e));
  int error = 0;
  // Tries each resolved address until one binds. `error` keeps the last failure's errno for the
  // message.
  for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
    fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd_ < 0) {
      error = errno;
      continue;
    }
    // Room for a second of 48 kHz stereo while the decoder is busy.
    const int buffer = 1 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (::bind(fd_, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      ::close(fd_);
      fd_ = -1;
    }
  }
  freeaddrinfo(found);
  if (fd_ < 0) throw UdpAudioError("cannot listen on " + endpoint.address + " port " + service + ": " +
                                   std::strerror(error));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  // Reads the port back from the socket, so a request for 0 reports the port actually chosen.
  port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

UdpAudioReceiver::~UdpAudioReceiver() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t UdpAudioReceiver::receive(std::vector<float>& out, int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  // A timeout or a poll error both return 0 without touching `out`.
  if (::poll(&p, 1, timeoutMs) <= 0) return 0;
  const std::size_t before = out.size();
  const std::size_t frameBytes = 2 * static_cast<std::size_t>(format_.channels);
  // What has queued up, in a bounded number of packets per call.
  for (int i = 0; i < 256; ++i) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd_, packet_.data(), packet_.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    // MSG_DONTWAIT makes an empty queue fail here, which ends the drain.
    if (n < 0) break;
    // The raw sockaddr bytes are compared, so the same host on a different port counts as another
    // sender.
    const std::string key(reinterpret_cast<const char*>(&from), fromLength);
    if (!senderKey_) {
      senderKey_ = key;
      sender_ = Describe(from);
    } else if (key != *senderKey_) {
      ++ignored_;
      ignoredSender_ = Describe(from);
      continue;
    }
    ++packets_;
    // Packets carry whole frames; a stray odd byte is left out.
    const std::size_t frames = static_cast<std::size_t>(n) / frameBytes;
    if (frames == 0) continue;
    const std::size_t at = out.size();
    out.resize(at + frames);
    Pcm16ToMono(packet_.data(), frames, format_.channels, out.data() + at);
    // Only packets with at least one whole frame reset the silence clock.
    lastAudio_ = Ticks();
  }
  return out.size() - before;
}

double UdpAudioReceiver::secondsWithoutAudio() const {
  using namespace std::chrono;
  const auto since = steady_clock::duration(Ticks() - lastAudio_.load());
  return duration<double>(since).count();
}

std::string UdpAudioReceiver::sender() const { return sender_; }

std::string UdpAudioReceiver::ignoredSender() const { return ignoredSender_; }

}  // namespace audio
