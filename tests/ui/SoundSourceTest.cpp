// The sound server's sources as the listening window gets them: the null
// sink's monitor an SDR program plays into, listed and heard by its name
// without a remap; a source that goes away and comes back mid-pass, and a
// sound server that restarts.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>

#include "TestSink.h"
#include "audiofile/AudioFileReader.h"
#include "audiofile/AudioFileWriter.h"
#include "morse/BeaconSynth.h"
#include "ui/audio/Listener.h"
#include "ui/audio/PulseCapture.h"
#include "ui/audio/PulseClient.h"
#include "ui/audio/SoundSourceList.h"

namespace {

constexpr int kSetUpMs = 10000;

QString TestName() {
  return QString("kvl_src_%1_%2")
      .arg(QCoreApplication::applicationPid())
      .arg(testing::UnitTest::GetInstance()->current_test_info()->name());
}

TEST(SourceMenu, OffersTheDefaultFirstEverySourceAndAChosenOneThatIsNotThere) {
  const QList<ui::SoundSource> sources{{"mic", "Microphone", false, false},
                                       {"null.monitor", "Monitor of Null Output", true, true}};
  const struct {
    const char* name;
    QList<ui::SoundSource> sources;
    QString chosen;
    QStringList texts;
  } cases[] = {
      {"no server", {}, "", {"Default"}},
      {"no server, a source chosen", {}, "null.monitor", {"Default", "null.monitor (not connected)"}},
      {"sources", sources, "", {"Default (Monitor of Null Output)", "Microphone", "Monitor of Null Output (default)"}},
      {"chosen is there",
       sources,
       "mic",
       {"Default (Monitor of Null Output)", "Microphone", "Monitor of Null Output (default)"}},
      {"chosen is gone",
       sources,
       "usb",
       {"Default (Monitor of Null Output)", "Microphone", "Monitor of Null Output (default)", "usb (not connected)"}},
  };
  for (const auto& c : cases) {
    const QList<ui::SourceEntry> entries = ui::SoundSourceList::menuEntries(c.sources, c.chosen);
    QStringList texts;
    for (const ui::SourceEntry& e : entries) texts << e.text;
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_TRUE(entries.front().name.isEmpty()) << c.name;
    EXPECT_EQ(entries.back().present, c.texts.back().endsWith("(not connected)") ? false : true) << c.name;
  }
}

class SoundSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "the suite starts the sound server";
    sink = std::make_unique<TestSink>(TestName());
    ASSERT_TRUE(sink->made());
  }

  // A recording of `lines` at the sink's rate, as a WAV file to play.
  QString recording(const std::vector<morse::SynthLine>& lines, const QString& name) {
    morse::SynthOptions options;
    options.sampleRate = 48000;
    options.wpm = 30;
    options.snrDb = 20;
    options.leadIn = 1.0;
    const morse::SynthRecording r = morse::Synthesize(lines, options);
    const QString path = dir.filePath(name);
    audio::WriteAudioFile(path.toStdString(), r.samples, 48000, audio::AudioFormat::Wav16);
    return path;
  }

  QTemporaryDir dir;
  std::unique_ptr<TestSink> sink;
};

TEST_F(SoundSourceTest, ListsTheMonitorByTheServersNamesTheDefaultFirstAndFollowsIt) {
  ui::SoundSourceList list;
  QSignalSpy changed(&list, &ui::SoundSourceList::changed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.find(sink->monitor()).has_value(); }, kSetUpMs));
  EXPECT_TRUE(list.isConnected());
  EXPECT_GE(changed.size(), 1);
  const ui::SoundSource monitor = *list.find(sink->monitor());
  EXPECT_EQ(monitor.description, sink->monitorDescription());
  EXPECT_TRUE(monitor.isMonitor);

  ASSERT_TRUE(Pactl({"set-default-source", sink->monitor()}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.sources().front().name == sink->monitor(); }, kSetUpMs));
  EXPECT_TRUE(list.sources().front().isDefault);
  for (qsizetype i = 1; i < list.sources().size(); ++i) EXPECT_FALSE(list.sources()[i].isDefault);

  sink->remove();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list.find(sink->monitor()).has_value(); }, kSetUpMs));
  EXPECT_TRUE(list.isConnected());
}

// A pass heard from the monitor by name and recorded; between its two
// transmissions the sink goes away and comes back: listening waits, says
// since when, resumes by itself, and the recording goes on in the same file
// without the gap.
TEST_F(SoundSourceTest, HearsTheMonitorByNameAndResumesWhenItComesBack) {
  std::uint32_t seed = 11;
  const std::vector<morse::SynthLine> first{{morse::RandomBeaconLine(seed), 1.5}};
  const std::vector<morse::SynthLine> second{{morse::RandomBeaconLine(seed), 1.5}};
  const QString firstWav = recording(first, "first.wav");
  const QString secondWav = recording(second, "second.wav");

  ui::Listener listener;
  listener.setWaitForLostInput(true);
  QStringList lines;
  QObject::connect(&listener, &ui::Listener::line, [&](const QString& line, const QDateTime&) { lines << line; });
  QSignalSpy lost(&listener, &ui::Listener::inputLost);
  QSignalSpy resumed(&listener, &ui::Listener::inputResumed);
  QString error;
  ASSERT_TRUE(listener.start(sink->monitor().toUtf8(), &error)) << error.toStdString();
  EXPECT_EQ(listener.deviceName(), sink->monitorDescription());
  const QString flac = dir.filePath("pass.flac");
  listener.startRecording(flac);
  EXPECT_EQ(listener.statusText(), "Listening to " + sink->monitorDescription() + ", recording to " + flac);
  QElapsedTimer wall;
  wall.start();

  sink->play(firstWav);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 90000));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].mid(6).trimmed().toStdString(), first[0].text);
  sink->stopPlaying();

  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
  sink->remove();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, kSetUpMs));
  QElapsedTimer gap;
  gap.start();
  const QDateTime at = lost[0][0].toDateTime();
  EXPECT_GE(at, before);
  EXPECT_LE(at, QDateTime::currentDateTimeUtc());
  EXPECT_TRUE(listener.isListening());
  EXPECT_TRUE(listener.isWaiting());
  EXPECT_TRUE(listener.statusText().startsWith(
      QString("Waiting for %1, lost at %2 UTC: ").arg(sink->monitorDescription(), at.toString("HH:mm:ss"))))
      << listener.statusText().toStdString();
  EXPECT_TRUE(listener.statusText().contains("no longer there")) << listener.statusText().toStdString();
  QTest::qWait(3000);  // the SDR program takes its time to come back
  EXPECT_TRUE(resumed.isEmpty());

  sink->load();
  ASSERT_TRUE(sink->made());
  ASSERT_TRUE(QTest::qWaitFor([&] { return resumed.size() == 1; }, kSetUpMs));
  const qint64 gapMs = gap.elapsed();
  EXPECT_EQ(resumed[0][0].toDateTime(), at);
  EXPECT_FALSE(listener.isWaiting());
  EXPECT_TRUE(listener.statusText().startsWith("Listening to " + sink->monitorDescription() + " (lost from "))
      << listener.statusText().toStdString();
  EXPECT_TRUE(listener.isRecording());

  sink->play(secondWav);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() == 2; }, 90000));
  EXPECT_EQ(lines[1].mid(6).trimmed().toStdString(), second[0].text);
  listener.stop();
  const double heardSeconds = static_cast<double>(wall.elapsed()) / 1000.0;

  // One file: both transmissions, the gap left out.
  const QStringList files = QDir(dir.path()).entryList({"*.flac"}, QDir::Files);
  ASSERT_EQ(files, QStringList{"pass.flac"});
  audio::AudioFileReader reader(flac.toStdString());
  EXPECT_EQ(reader.sampleRate(), 48000);
  const double gapSeconds = static_cast<double>(gapMs) / 1000.0;
  EXPECT_LT(reader.durationSeconds(), heardSeconds - gapSeconds + 1.0);
  EXPECT_GT(reader.durationSeconds(), heardSeconds - gapSeconds - 4.0);
}

// A recording that stops by itself (here a full disk) stays reported in
// the status text, whatever is decoded after, until the next recording.
TEST_F(SoundSourceTest, ARecordingThatStopsStaysReported) {
  ui::Listener listener;
  QSignalSpy failed(&listener, &ui::Listener::recordingFailed);
  QString error;
  ASSERT_TRUE(listener.start(sink->monitor().toUtf8(), &error)) << error.toStdString();
  listener.startRecording("/dev/full");
  ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }, kSetUpMs));
  EXPECT_FALSE(listener.isRecording());
  const QString reason = failed[0][0].toString();
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(listener.recordingFailure(), reason);
  QSignalSpy reports(&listener, &ui::Listener::report);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= 2; }, kSetUpMs));
  EXPECT_EQ(listener.statusText(), "Listening to " + sink->monitorDescription() + "; recording stopped: " + reason);

  const QString flac = dir.filePath("again.flac");
  listener.startRecording(flac);
  EXPECT_TRUE(listener.recordingFailure().isEmpty());
  EXPECT_TRUE(listener.statusText().endsWith(", recording to " + flac));
}

// A sound server of the test's own, through the suite's script, in a folder
// of its own: started late, stopped and started again.
class OwnServer {
 public:
  OwnServer()
      : dir_(QString("/tmp/kvl-own-%1").arg(QCoreApplication::applicationPid())), saved_(qgetenv("PULSE_SERVER")) {
    qputenv("PULSE_SERVER", ("unix:" + dir_ + "/native").toUtf8());
  }
  ~OwnServer() {
    run("stop");
    qputenv("PULSE_SERVER", saved_);
  }
  bool run(const char* action) {
    QProcess p;
    p.start(KVL_PULSE_SCRIPT, {action, dir_});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

 private:
  QString dir_;
  QByteArray saved_;
};

// With no server there, a new try comes once a second, not twice for each
// failed one (which doubled the tries every second and flooded libpulse's
// wake-up pipe).
TEST(SoundServerRestart, TriesAgainOnceASecondWhileNoServerIsThere) {
  OwnServer server;  // not started: nothing listens on its socket
  std::atomic<int> failures{0};
  ui::PulseClient client({nullptr, [&](const QString&) { ++failures; }});
  client.start();
  QTest::qWait(4500);
  client.stop();
  EXPECT_GE(failures.load(), 1);
  // Five tries in 4.5 s, each reported at most twice (its state and the
  // connect call), against 31 once tries double.
  EXPECT_LE(failures.load(), 10);
}

TEST(SoundServerRestart, ListeningAndTheListWaitForTheServerAndGoOnWhenItIsBack) {
  OwnServer server;
  const QString idle = "kvl_idle.monitor";  // the script's server has this sink
  ui::Listener listener;
  listener.setWaitForLostInput(true);
  QString error;
  EXPECT_FALSE(listener.start(idle.toUtf8(), &error));
  EXPECT_TRUE(error.startsWith("cannot reach the sound server")) << error.toStdString();
  ui::SoundSourceList list;
  QTest::qWait(300);
  EXPECT_FALSE(list.isConnected());
  EXPECT_TRUE(list.sources().isEmpty());

  // A server that was not running at first is found once it is.
  ASSERT_TRUE(server.run("start"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.find(idle).has_value(); }, kSetUpMs));
  ASSERT_TRUE(listener.start(idle.toUtf8(), &error)) << error.toStdString();
  QSignalSpy lost(&listener, &ui::Listener::inputLost);
  QSignalSpy resumed(&listener, &ui::Listener::inputResumed);
  QSignalSpy reports(&listener, &ui::Listener::report);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= 3; }, kSetUpMs));

  ASSERT_TRUE(server.run("stop"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, kSetUpMs));
  EXPECT_TRUE(lost[0][1].toString().startsWith("the sound server went away")) << lost[0][1].toString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list.isConnected(); }, kSetUpMs));
  EXPECT_TRUE(list.sources().isEmpty());
  EXPECT_TRUE(listener.isWaiting());

  // A tone held while the input is away holds on the audio that returns.
  QSignalSpy toneChanged(&listener, &ui::Listener::heldToneChanged);
  listener.holdTone(700);
  listener.holdTone(700);
  EXPECT_EQ(toneChanged.size(), 1);
  ASSERT_TRUE(server.run("start"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return resumed.size() == 1; }, kSetUpMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.find(idle).has_value(); }, kSetUpMs));
  // The audio flows again, with the tone held.
  reports.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= 3; }, kSetUpMs));
  const auto held = reports.last()[0].value<ui::DecoderReport>().status;
  EXPECT_TRUE(held.manualTone);
  EXPECT_EQ(lost.size(), 1);
  listener.stop();

  // And on the next start.
  ASSERT_TRUE(listener.start(idle.toUtf8(), &error)) << error.toStdString();
  reports.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= 2; }, kSetUpMs));
  EXPECT_TRUE(reports.last()[0].value<ui::DecoderReport>().status.manualTone);
  EXPECT_EQ(listener.heldTone(), 700.0);
}

}  // namespace
