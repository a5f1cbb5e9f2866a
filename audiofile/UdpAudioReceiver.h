#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Raw audio that SDR programs send over UDP (16-bit signed little-endian,
// mono at 48 kHz unless told otherwise), for kvlorb4-morse and the
// window's listening. Plain C++ on POSIX sockets.
namespace audio {

class UdpAudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UdpEndpoint {
  static constexpr int kDefaultPort = 7355;
  std::string address = "127.0.0.1";  // only this machine unless the user says otherwise
  int port = kDefaultPort;
};

// "[ADDRESS:]PORT": "7355", "0.0.0.0:7355", "[::1]:7355". Returns an error
// for the user, or an empty string.
std::string ParseUdpEndpoint(const std::string& text, UdpEndpoint& endpoint);

struct UdpAudioFormat {
  int sampleRate = 48000;
  int channels = 1;  // more are mixed
};

// Receives the audio of one sender: the first packet's sender is locked
// in, and packets from any other are counted and ignored, never mixed in.
// receive() is called from one thread; the counters and
// secondsWithoutAudio() may be read from any.
class UdpAudioReceiver {
 public:
  // Binds the port. Throws UdpAudioError with the system's reason.
  UdpAudioReceiver(const UdpEndpoint& endpoint, const UdpAudioFormat& format);
  ~UdpAudioReceiver();
  UdpAudioReceiver(const UdpAudioReceiver&) = delete;
  UdpAudioReceiver& operator=(const UdpAudioReceiver&) = delete;

  const UdpAudioFormat& format() const { return format_; }
  // The port bound (the one the system chose when 0 was asked).
  int port() const { return port_; }

  // Waits up to `timeoutMs` for packets and appends the sender's samples
  // (mono) to `out`. Returns how many it appended: 0 when none came.
  std::size_t receive(std::vector<float>& out, int timeoutMs);

  // Seconds since the last packet of audio (or since binding, before the
  // first): "no audio for N s".
  double secondsWithoutAudio() const;
  long long packets() const { return packets_.load(); }
  long long ignoredPackets() const { return ignored_.load(); }
  // "ADDRESS:PORT" of the sender locked in; empty before the first packet.
  std::string sender() const;
  // "ADDRESS:PORT" of the last ignored sender.
  std::string ignoredSender() const;

 private:
  int fd_ = -1;
  int port_ = 0;
  UdpAudioFormat format_;
  std::optional<std::string> senderKey_;
  std::string sender_;
  std::string ignoredSender_;
  std::vector<unsigned char> packet_;
  std::atomic<long long> packets_{0};
  std::atomic<long long> ignored_{0};
  std::atomic<std::chrono::steady_clock::rep> lastAudio_;
};

}  // namespace audio
