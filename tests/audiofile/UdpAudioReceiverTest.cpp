// The UDP audio receiver with real senders on loopback: the endpoint text,
// stereo mixed to mono, a stray byte left out, a second sender ignored.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audiofile/UdpAudioReceiver.h"

namespace {

TEST(UdpEndpoint, ReadsAddressAndPort) {
  const struct {
    const char* text;
    const char* error;
    const char* address;
    int port;
  } cases[] = {
      {"7355", "", "127.0.0.1", 7355},
      {"0.0.0.0:9000", "", "0.0.0.0", 9000},
      {"[::1]:7355", "", "::1", 7355},
      {"localhost:0", "", "localhost", 0},
      {"70000", "not a UDP port: 70000", "", 0},
      {"1.2.3.4:", "no port after the address: 1.2.3.4:", "", 0},
      {"", "no port given", "", 0},
      {"[::1]7355", "expected [ADDRESS]:PORT: [::1]7355", "", 0},
      {":7355", "no address before the port: :7355", "", 0},
  };
  for (const auto& c : cases) {
    audio::UdpEndpoint endpoint;
    EXPECT_EQ(audio::ParseUdpEndpoint(c.text, endpoint), c.error) << c.text;
    // Rows that expect an error stop here, because address and port are not checked for them.
    if (*c.error) continue;
    EXPECT_EQ(endpoint.address, c.address) << c.text;
    EXPECT_EQ(endpoint.port, c.port) << c.text;
  }
}

// Sends datagrams of 16-bit samples from its own IPv4 socket to the given port on loopback, so two
// Senders arrive from different source ports.
class Sender {
 public:
  explicit Sender(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<std::uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Sender() { ::close(fd_); }
  void send(const std::vector<std::int16_t>& samples, std::size_t extraBytes = 0) {
    std::string bytes;
    // Each sample is written little-endian: the low byte first, then the high byte.
    for (std::int16_t v : samples) {
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    // extraBytes adds bytes that do not form a whole sample, to check that a trailing odd byte is
    // left out.
    bytes.append(extraBytes, '\x7f');
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

// Waits for `count` samples; the bound only keeps a broken receiver from
// hanging the test.
std::vector<float> Receive(audio::UdpAudioReceiver& receiver, std::size_t count) {
  std::vector<float> got;
  // Makes at most 50 calls, each with 100 as its wait argument, and stops early once `count`
  // samples have arrived.
  for (int i = 0; i < 50 && got.size() < count; ++i) receiver.receive(got, 100);
  return got;
}

TEST(UdpAudioReceiver, MixesStereoAndIgnoresASecondSender) {
  audio::UdpEndpoint endpoint;
  // Port 0 asks the system for a free port; port() then reports the port that was bound.
  endpoint.port = 0;
  audio::UdpAudioReceiver receiver(endpoint, {8000, 2});
  ASSERT_GT(receiver.port(), 0);
  EXPECT_EQ(receiver.sender(), "");
  Sender first(receiver.port());
  Sender second(receiver.port());
  // Two frames, left and right, and a stray byte of a third.
  first.send({16384, 0, -32768, -32768}, 1);
  // The frames (16384, 0) and (-32768, -32768) average to 8192 and -32768, which are 0.25 and -1.0
  // of full scale; the stray byte adds no sample.
  ASSERT_EQ(Receive(receiver, 2), (std::vector<float>{0.25f, -1.0f}));
  // The sender heard first is kept; the second sender's packet only counts as ignored, so only
  // 8192 mixed with 8192 comes through, as 0.25.
  second.send({32767, 32767});
  first.send({8192, 8192});
  EXPECT_EQ(Receive(receiver, 1), std::vector<float>{0.25f});
  EXPECT_EQ(receiver.packets(), 2);
  EXPECT_EQ(receiver.ignoredPackets(), 1);
  EXPECT_EQ(receiver.sender().rfind("127.0.0.1:", 0), 0u) << receiver.sender();
  EXPECT_EQ(receiver.ignoredSender().rfind("127.0.0.1:", 0), 0u);
  EXPECT_NE(receiver.ignoredSender(), receiver.sender());
}

TEST(UdpAudioReceiver, NamesWhyItCannotListen) {
  audio::UdpEndpoint taken;
  taken.port = 0;
  audio::UdpAudioReceiver first(taken, {});
  taken.port = first.port();
  try {
    // Binding the same port a second time must throw UdpAudioError, and its text must carry the
    // system's reason.
    audio::UdpAudioReceiver second(taken, {});
    ADD_FAILURE() << "bound twice";
  } catch (const audio::UdpAudioError& e) {
    EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
  }
}

}  // namespace
