// The listening session kept across restarts: what is saved is what the
// next start loads, and a damaged file gives the defaults for what it
// spoils, not a wrong source or port.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ui/audio/ListeningSession.h"

namespace {

using ui::ListeningSession;

// The expected path is the value of XDG_CONFIG_HOME followed by the program's own folder and file
// name, so defaultPath must build it from that variable and not from a fixed home path.
TEST(ListeningSession, LivesInTheUsersSettingsFolder) {
  EXPECT_EQ(ListeningSession::defaultPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/kvlorb4-cw/listening.ini");
}

TEST(ListeningSession, WhatIsSavedIsLoadedAtTheNextStart) {
  QTemporaryDir dir;
  // The subfolder does not exist in a fresh temporary directory, so the first save has to create
  // it before the file can be written.
  const QString path = dir.filePath("kvlorb4-cw/listening.ini");  // the folder is made
  ListeningSession monitor;
  // The non-ASCII letter in the device name checks that the round trip keeps the name's
  // characters, not just plain ASCII text.
  monitor.sourceName = "alsa_output.usb-Receiver_Äudio.analog-stereo.monitor";
  monitor.record = true;
  monitor.heldToneHz = 712.0;
  ListeningSession udp;
  udp.input = ListeningSession::Input::Udp;
  udp.udp = {"192.168.1.20", 7356, 8000, 2};
  // All three sessions, the default one last, go through the same path in turn; each save must
  // replace the whole previous file, or a key left over from an earlier session would show up in
  // the next load.
  for (const ListeningSession& s : {monitor, udp, ListeningSession()}) {
    ASSERT_TRUE(s.save(path));
    EXPECT_EQ(ListeningSession::load(path), s) << s.sourceName.toStdString() << " " << s.udp.port;
  }
  // A file that does not exist loads as a default session rather than failing.
  EXPECT_EQ(ListeningSession::load(dir.filePath("none.ini")), ListeningSession());
}

TEST(ListeningSession, ADamagedValueGivesItsDefaultAndKeepsTheOthers) {
  QTemporaryDir dir;
  const QString path = dir.filePath("listening.ini");
  // Each case gives the expected port, tone, rate and channels after its line. For example,
  // udp_port=65536 does not fit a 16-bit port, so the port falls back to kDefaultPort while the
  // tone keeps 700. The accepted bounds are 1500 Hz for the tone, 8000 Hz for the rate and 2
  // channels; 299 Hz and 48001 Hz are refused. Refused values fall back to 0, 48000 and 1.
  const struct {
    const char* line;
    quint16 port;
    double tone;
    int rate = 16000;
    int channels = 2;
  } cases[] = {
      {"udp_port=0", ui::UdpSettings::kDefaultPort, 700},
      {"udp_port=65536", ui::UdpSettings::kDefaultPort, 700},
      {"udp_port=port", ui::UdpSettings::kDefaultPort, 700},
      {"udp_port=65535", 65535, 700},
      {"held_tone_hz=299", 9000, 0},
      {"held_tone_hz=1501", 9000, 0},
      {"held_tone_hz=nan", 9000, 0},
      {"held_tone_hz=1500", 9000, 1500},
      {"udp_rate=7999", 9000, 700, 48000},
      {"udp_rate=48001", 9000, 700, 48000},
      {"udp_rate=8000", 9000, 700, 8000},
      {"udp_channels=3", 9000, 700, 16000, 1},
      {"udp_channels=0", 9000, 700, 16000, 1},
  };
  for (const auto& c : cases) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The later of two keys counts: the case's line overrides the good value.
    file.write(QByteArray("[listening]\ninput=udp\nsource=mic\nrecord=true\nudp_port=9000\nheld_tone_hz=700\n"
                          "udp_rate=16000\nudp_channels=2\n") +
               c.line + "\n");
    file.close();
    // Only the damaged key may change; the checks below show that input, source and record keep
    // the values the file gave them.
    const ListeningSession s = ListeningSession::load(path);
    EXPECT_EQ(s.udp.port, c.port) << c.line;
    EXPECT_EQ(s.udp.sampleRate, c.rate) << c.line;
    EXPECT_EQ(s.udp.channels, c.channels) << c.line;
    EXPECT_EQ(s.heldToneHz, c.tone) << c.line;
    EXPECT_EQ(s.input, ListeningSession::Input::Udp) << c.line;
    EXPECT_EQ(s.sourceName, "mic") << c.line;
    EXPECT_TRUE(s.record) << c.line;
  }
}

TEST(ListeningSession, AFileThatCannotBeWrittenIsReported) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("plain"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // "plain" is a regular file, so no folder can be made at that path, and save must return false.
  EXPECT_FALSE(ListeningSession().save(dir.filePath("plain/listening.ini")));
}

}  // namespace
