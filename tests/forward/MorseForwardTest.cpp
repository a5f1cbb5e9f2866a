// kvlorb4-morse --forward, run as a program: the frames it decodes reach a
// SiDS server on a loopback port once, even when it is killed before it
// could send them, and none go while FORWARD is off.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "audiofile/AudioFileWriter.h"
#include "forward/ForwardQueue.h"
#include "morse/BeaconSynth.h"
#include "tests/forward/SidsServer.h"

namespace {

constexpr int kRunMs = 60000;

class MorseForwardTest : public testing::Test {
 protected:
  void SetUp() override {
    // The program would read settings beside itself before the user's.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(KVL_MORSE_BIN).absolutePath() + "/conf.ini"));
    ASSERT_TRUE(server_.listen());
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("config/kvlorb4-cw")));
  }

  QString History() const { return dir_.filePath("history.sqlite3"); }

  void WriteSettings(const QString& url, const char* forward) {
    QFile conf(dir_.filePath("config/kvlorb4-cw/conf.ini"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(QString("CALLSIGN=QB5RT\nLATITUDE=52.52\nLONGITUDE=13.405\nNORAD_ID=99999\n"
                       "HISTORY=%1\nSIDS_URL=%2\nFORWARD=%3\n")
                   .arg(History(), url, forward)
                   .toUtf8());
  }

  // A WAV recording of `count` beacon lines.
  QString Recording(const QString& name, int count) {
    std::uint32_t state = 7;
    std::vector<morse::SynthLine> lines;
    for (int i = 0; i < count; ++i) lines.push_back({morse::RandomBeaconLine(state), 3.0});
    morse::SynthOptions o;
    o.sampleRate = 8000;
    o.wpm = 25;
    o.snrDb = 30;
    o.amplitude = 0.1;
    const QString path = dir_.filePath(name);
    audio::WriteAudioFile(path.toStdString(), morse::Synthesize(lines, o).samples, 8000, audio::AudioFormat::Wav16, 1);
    return path;
  }

  // Runs kvlorb4-morse --forward -v on a recording that began `ageSeconds` ago.
  void Start(QProcess& p, const QStringList& args, int firstPauseMs = 0, int ageSeconds = 300) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env.insert("XDG_DATA_HOME", dir_.filePath("data"));
    if (firstPauseMs > 0) env.insert("KVL_FORWARD_FIRST_PAUSE_MS", QString::number(firstPauseMs));
    p.setProcessEnvironment(env);
    p.start(KVL_MORSE_BIN, QStringList{"--forward", "-v", "--start",
                                       QDateTime::currentDateTimeUtc().addSecs(-ageSeconds).toString(Qt::ISODate)} +
                               args);
    ASSERT_TRUE(p.waitForStarted());
  }
  static bool Finish(QProcess& p) {
    return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kRunMs);
  }
  static QStringList Lines(const QByteArray& text) { return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts); }
  QByteArray Frame(int request) const {
    return QByteArray::fromHex(
        QUrlQuery(QString::fromLatin1(server_.requests.at(request).body)).queryItemValue("frame").toLatin1());
  }

  QTemporaryDir dir_;
  SidsServer server_;
};

// FORWARD's value and the recording's age; whether its frames go out, and
// what standard error says about each.
struct RunCase {
  const char* forward;
  int ageSeconds;
  bool sent;
  const char* said;  // once per frame, or once for the run
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << "FORWARD=" << c.forward << "_age_" << c.ageSeconds << "s"; }
class MorseForwardRun : public MorseForwardTest, public testing::WithParamInterface<RunCase> {};

TEST_P(MorseForwardRun, DecodedFramesGoOutOnceWithTheirTextWhenOnAndFresh) {
  WriteSettings(server_.url(), GetParam().forward);
  QProcess p;
  Start(p, {Recording("pass.wav", 2)}, 0, GetParam().ageSeconds);
  ASSERT_TRUE(Finish(p));
  EXPECT_EQ(p.exitCode(), 0);
  const QStringList printed = Lines(p.readAllStandardOutput());
  const QString err = QString::fromUtf8(p.readAllStandardError());
  ASSERT_GE(printed.size(), 1) << err.toStdString();
  const bool perFrame = GetParam().forward == std::string("on");
  EXPECT_EQ(err.count(GetParam().said), perFrame ? printed.size() : 1) << err.toStdString();
  if (!GetParam().sent) {
    EXPECT_TRUE(server_.requests.isEmpty());
    return;
  }
  ASSERT_EQ(server_.requests.size(), printed.size()) << err.toStdString();
  for (int i = 0; i < printed.size(); ++i) EXPECT_EQ(QString::fromLatin1(Frame(i)), printed[i].mid(6));
}

INSTANTIATE_TEST_SUITE_P(Settings, MorseForwardRun,
                         testing::Values(RunCase{"on", 300, true, ": forwarded (HTTP 201)"},
                                         RunCase{"off", 300, false, "FORWARD is off"},
                                         RunCase{"on", 8 * 24 * 3600, false, "7 days after it was received"}));

TEST_F(MorseForwardTest, FramesOfAKilledRunGoAtTheNextStart) {
  // No server at first: the first frame fails and waits a minute. The
  // program decodes a recording, then waits on its standard input, still
  // open, and is killed there.
  SidsServer gone;
  ASSERT_TRUE(gone.listen());
  const QString goneUrl = gone.url();
  gone.close();
  WriteSettings(goneUrl, "on");
  QProcess first;
  Start(first, {Recording("pass.wav", 3), "-"}, 60000);
  QByteArray out, err;
  forward::ForwardQueue queue;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        out += first.readAllStandardOutput();
        err += first.readAllStandardError();
        if (!err.contains("not forwarded yet")) return false;
        if (!queue.isOpen()) queue.open(History().toStdString());
        return queue.counts().waiting == Lines(out).size();
      },
      kRunMs))
      << err.toStdString();
  first.kill();
  ASSERT_TRUE(Finish(first));
  const int waiting = queue.counts().waiting;
  ASSERT_GE(waiting, 1);

  WriteSettings(server_.url(), "on");
  QProcess second;
  Start(second, {Recording("silence.wav", 0)});
  ASSERT_TRUE(Finish(second));
  EXPECT_EQ(server_.requests.size(), waiting) << second.readAllStandardError().toStdString();
  const forward::Counts c = queue.counts();
  EXPECT_EQ(c.forwarded, waiting);
  EXPECT_EQ(c.waiting, 0);
  for (int i = 1; i < server_.requests.size(); ++i) EXPECT_NE(Frame(i), Frame(i - 1));
}

}  // namespace
