// The window listening to audio sent over UDP, as SDR programs send it: a
// real sender on loopback plays a synthesized pass while a second sender
// intrudes; the choice is kept for the next start; the dialog checks what
// it is given without ever being shown.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "RecordingDialogs.h"
#include "TwoLinePass.h"
#include "audiofile/AudioFileReader.h"
#include "morse/BeaconSynth.h"
#include "ui/audio/ListeningSession.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/Controls.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/UdpDialog.h"

namespace {

// A port nothing listens on now.
quint16 FreePort() {
  QUdpSocket probe;
  EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
  return probe.localPort();
}

// Sends 16-bit little-endian frames to a loopback port from a socket (and
// so a sender port) of its own.
class Sender {
 public:
  explicit Sender(quint16 port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Sender() { ::close(fd_); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // samples[from, to), each repeated on `channels` channels.
  void send(const std::vector<float>& samples, std::size_t from, std::size_t to, int channels) {
    std::string bytes;
    for (std::size_t i = from; i < to && i < samples.size(); ++i) {
      const auto v = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
      for (int c = 0; c < channels; ++c) bytes += {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    }
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

class UdpListenTest : public testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(ui::ListeningSession::defaultPath());
    open();
  }

  void TearDown() override {
    form.reset();
    QFile::remove(ui::ListeningSession::defaultPath());
  }

  void open() {
    form = std::make_unique<ui::MainWindow>(module, dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    module.imagePath = (dir.path() + "/").toStdString();  // after the window read the settings
  }

  QAction* action(const char* name) { return form->findChild<QAction*>(name); }
  QString status() { return form->findChild<QLineEdit*>("statusLine")->text(); }
  QString inputText() { return form->findChild<ui::MultiLineTextBox*>("inputBox")->text(); }
  // The Input Device entry of the UDP input, listed as the menu opens.
  QAction* udpEntry() {
    emit form->findChild<QMenu*>("inputDeviceMenu")->aboutToShow();
    return action("udpInputDevice");
  }

  QTemporaryDir dir;
  ui::ProgramState module;
  RecordingDialogs dialogs;
  std::unique_ptr<ui::MainWindow> form;
};

TEST_F(UdpListenTest, FramesOfAPassSentByUdpArriveAndASecondSenderIsIgnored) {
  const TwoLinePass beacon = MakeTwoLinePass(11);
  const std::vector<float> pass = morse::Synthesize(beacon.lines, beacon.options).samples;

  // Stereo at 16 kHz, recorded: the recording's length shows the stream
  // was taken at its rate and its frames mixed, not read as mono samples.
  const quint16 port = FreePort();
  dialogs.udpSettings = ui::UdpSettings{"", port, 16000, 2};
  action("recordAction")->trigger();
  action("listenUdpAction")->trigger();
  ASSERT_TRUE(action("listenAction")->isChecked()) << status().toStdString();
  const QString name = QString("UDP port %1 (16000 Hz stereo)").arg(port);
  EXPECT_TRUE(status().startsWith("Listening to " + name + ", recording to ")) << status().toStdString();
  ASSERT_NE(udpEntry(), nullptr);
  EXPECT_TRUE(udpEntry()->isChecked());
  EXPECT_EQ(udpEntry()->text(), name);

  Sender first(port);
  std::thread sender([&] {
    Sender second(port);
    std::vector<float> loud(160);
    for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = 0.9f * std::sin(2 * M_PI * 1000 * i / 16000.0);
    constexpr std::size_t kPacket = 160;  // 10 ms
    for (std::size_t at = 0, n = 0; at < pass.size(); at += kPacket, ++n) {
      first.send(pass, at, at + kPacket, 2);
      if (n % 50 == 0) second.send(loud, 0, loud.size(), 2);
      // About five times real time: what a slow build's decoder cannot take
      // at once waits in the socket's buffer, which holds seconds of it.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const bool arrived = QTest::qWaitFor([&] { return module.frames.FrameCount() >= 2; }, 90000);
  sender.join();
  ASSERT_TRUE(arrived) << "input: " << inputText().toStdString() << " status: " << status().toStdString();
  EXPECT_EQ(module.frames.FrameCount(), 2);
  const QStringList got = inputText().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(got.size(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(got[i].mid(6).toStdString(), beacon.lines[static_cast<std::size_t>(i)].text);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(status().contains(QRegularExpression("; ignored \\d+ packets from 127\\.0\\.0\\.1:\\d+$")))
      << status().toStdString();

  // The sender has stopped: the status counts the seconds without audio.
  ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains("no audio for 4 s"); }, 10000)) << status().toStdString();
  EXPECT_TRUE(status().startsWith("Waiting for " + name + ", lost at ")) << status().toStdString();
  EXPECT_TRUE(action("listenAction")->isChecked());

  // It sends again: listening goes on by itself.
  int resent = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        first.send(std::vector<float>(160), 0, 160, 2);
        ++resent;
        return status().startsWith("Listening to " + name + " (lost from ");
      },
      10000))
      << status().toStdString();
  action("listenAction")->trigger();
  EXPECT_FALSE(action("listenAction")->isChecked());
  EXPECT_TRUE(status().startsWith("Stopped listening to " + name)) << status().toStdString();

  const QStringList files = QDir(dir.path()).entryList({"kvlorb4_cw_*.flac"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  audio::AudioFileReader recorded(dir.filePath(files[0]).toStdString());
  EXPECT_EQ(recorded.sampleRate(), 16000);
  // Every frame of the pass went in once, then what of the packets that
  // resumed it had come before the stop.
  EXPECT_GE(recorded.frames(), static_cast<std::int64_t>(pass.size()));
  EXPECT_LE(recorded.frames(), static_cast<std::int64_t>(pass.size() + 160 * resent));
}

TEST_F(UdpListenTest, TheChoiceIsKeptForTheNextStartAndAPortInUseIsSaidWithItsReason) {
  QUdpSocket taken;
  ASSERT_TRUE(taken.bind(QHostAddress::LocalHost, 0, QUdpSocket::DontShareAddress));
  const ui::UdpSettings chosen{"", taken.localPort(), 8000, 1};
  dialogs.udpSettings = chosen;
  action("listenUdpAction")->trigger();
  EXPECT_FALSE(action("listenAction")->isChecked());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text,
            QString("Cannot listen: cannot listen on 127.0.0.1 port %1: Address already in use").arg(chosen.port));
  ASSERT_EQ(dialogs.proposedUdp.size(), 1u);
  EXPECT_EQ(dialogs.proposedUdp[0], ui::UdpSettings());  // 7355, 48 kHz mono

  // The next start listens there again, from Listen alone.
  taken.close();
  open();
  EXPECT_TRUE(udpEntry()->isChecked());
  action("listenAction")->trigger();
  ASSERT_TRUE(action("listenAction")->isChecked()) << status().toStdString();
  EXPECT_EQ(status(), QString("Listening to UDP port %1 (8000 Hz mono)").arg(chosen.port));
  EXPECT_EQ(dialogs.proposedUdp.size(), 1u);
  action("listenAction")->trigger();

  // A sound source chosen in Input Device replaces it, for this start and the next.
  action("defaultInputDevice")->trigger();
  EXPECT_FALSE(udpEntry()->isChecked());
  EXPECT_TRUE(action("defaultInputDevice")->isChecked());
  const ui::ListeningSession kept = ui::ListeningSession::load();
  EXPECT_EQ(kept.input, ui::ListeningSession::Input::SoundServer);
  EXPECT_EQ(kept.udp, chosen);
  // The dialog offers the kept settings again.
  dialogs.udpSettings.reset();
  action("listenUdpAction")->trigger();
  ASSERT_EQ(dialogs.proposedUdp.size(), 2u);
  EXPECT_EQ(dialogs.proposedUdp[1], chosen);
  EXPECT_FALSE(action("listenAction")->isChecked());
}

TEST(UdpDialog, TakesAPortOrAnAddressAndPortAndSaysWhatIsWrong) {
  const struct {
    const char* text;
    const char* error;
    const char* address;
    quint16 port;
  } cases[] = {
      {"7355", "", "", 7355},
      {" 9000 ", "", "", 9000},
      {"0.0.0.0:7356", "", "0.0.0.0", 7356},
      {"[::1]:7355", "", "::1", 7355},
      {"70000", "not a UDP port: 70000", "", 0},
      {"0", "port 0 is not one a sender can be told", "", 0},
      {":7355", "no address before the port: :7355", "", 0},
  };
  for (const auto& c : cases) {
    ui::UdpDialog dialog(ui::UdpSettings{});
    EXPECT_EQ(dialog.findChild<QLineEdit*>("udpEndpoint")->text(), "7355");
    dialog.findChild<QLineEdit*>("udpEndpoint")->setText(c.text);
    auto* rate = dialog.findChild<QComboBox*>("udpRate");
    rate->setCurrentIndex(rate->findData(8000));
    auto* channels = dialog.findChild<QComboBox*>("udpChannels");
    channels->setCurrentIndex(channels->findData(2));
    dialog.accept();
    EXPECT_EQ(dialog.findChild<QLabel*>("udpError")->text(), c.error) << c.text;
    EXPECT_EQ(dialog.result() == QDialog::Accepted, *c.error == '\0') << c.text;
    if (*c.error) continue;
    EXPECT_EQ(dialog.settings(), (ui::UdpSettings{c.address, c.port, 8000, 2})) << c.text;
  }
  // What was kept shows as it was typed, and a rate not in the list stays offered.
  ui::UdpDialog kept(ui::UdpSettings{"::1", 7400, 12000, 2});
  EXPECT_EQ(kept.findChild<QLineEdit*>("udpEndpoint")->text(), "[::1]:7400");
  EXPECT_EQ(kept.findChild<QComboBox*>("udpRate")->currentData().toInt(), 12000);
  EXPECT_EQ(kept.findChild<QComboBox*>("udpChannels")->currentData().toInt(), 2);
}

}  // namespace
