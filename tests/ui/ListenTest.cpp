// The window listening to a sound input of a real sound server: a test
// plays a synthesized beacon recording into it and watches the frames
// arrive; it removes the input and watches listening wait. Chosen while
// the window listens to UDP, the input takes over and the port is freed.

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "RecordingDialogs.h"
#include "TestInput.h"
#include "TwoLinePass.h"
#include "audiofile/AudioFileReader.h"
#include "audiofile/AudioFileWriter.h"
#include "audiofile/UdpAudioReceiver.h"
#include "history/HistoryStore.h"
#include "ui/history/HistoryRecorder.h"
#include "morse/BeaconSynth.h"
#include "ui/shared/Controls.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"

namespace {

// Upper bound for waits on the sound server, such as a new source appearing.
constexpr int kSetUpMs = 10000;

class ListenTest : public testing::Test {
 protected:
  void SetUp() override {
    // Without a running sound server none of these tests can work, so the fixture stops at once.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "the suite starts the sound server";
    form = std::make_unique<ui::MainWindow>(module, dialogs);
    // Set after the window is built but before anything records; the recording test finds its file
    // in this temporary directory. The trailing slash makes it a directory prefix.
    module.imagePath = (dir.path() + "/").toStdString();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Process id plus test name gives each test its own source name, so runs in parallel or
    // leftovers from earlier runs don't collide.
    const QString name = QString("kvl_test_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(testing::UnitTest::GetInstance()->current_test_info()->name());
    input = std::make_unique<TestInput>(name);
    ASSERT_TRUE(input->made());
    // The server announces a new source some time after it is made, so the test waits until it is
    // listed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return input->listed(); }, kSetUpMs));
  }

  // The window goes first, so it stops listening before the source it uses is removed.
  void TearDown() override {
    form.reset();
    input.reset();
  }

  // Picks the test's input in Audio > Input Device, as a user would.
  void chooseInput() {
    auto* menu = form->findChild<QMenu*>("inputDeviceMenu");
    // Emitting aboutToShow fills the menu as opening it would, so the list reflects the server's
    // current sources.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
      if (a->data().toByteArray() == input->id()) return a->trigger();
    FAIL() << "the test input is not offered";
  }

  // Each call writes to the same beacon.wav, so a test holds one recording at a time.
  QString recording(const std::vector<morse::SynthLine>& lines, morse::SynthOptions options) {
    const morse::SynthRecording r = morse::Synthesize(lines, options);
    const QString path = dir.filePath("beacon.wav");
    audio::WriteAudioFile(path.toStdString(), r.samples, static_cast<int>(options.sampleRate),
                          audio::AudioFormat::Wav16);
    return path;
  }

  QAction* action(const char* name) { return form->findChild<QAction*>(name); }
  QString status() { return form->findChild<QLineEdit*>("statusLine")->text(); }
  QString value(int i) { return form->findChild<QLineEdit*>(QString("valueBox(%1)").arg(i))->text(); }
  QString inputText() { return form->findChild<ui::MultiLineTextBox*>("inputBox")->text(); }
  bool panelShown() { return form->findChild<QDockWidget*>("audioDock")->isVisible(); }

  // Declared first, so it is destroyed last, after the window and the input that use files in it.
  QTemporaryDir dir;
  ui::ProgramState module;
  RecordingDialogs dialogs;
  std::unique_ptr<ui::MainWindow> form;
  std::unique_ptr<TestInput> input;
};

TEST_F(ListenTest, DeviceMenuOffersTheDefaultFirstThenEverySourceMonitorsIncluded) {
  auto* menu = form->findChild<QMenu*>("inputDeviceMenu");
  // The list follows the sound server: the test's sources show up by themselves.
  bool offered = false;
  bool monitorOffered = false;
  // The menu is refilled and both flags are reset on every poll, so the loop ends only when both
  // entries are in the same listing.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        emit menu->aboutToShow();
        offered = monitorOffered = false;
        for (QAction* a : menu->actions()) {
          // By the server's descriptions; the newest source may be the default.
          offered = offered || (a->text().startsWith(input->description()) && a->data().toByteArray() == input->id());
          // The monitor entry's data is compared as a string to the monitor's name, while the
          // source entry is compared as bytes to its id.
          monitorOffered = monitorOffered || (a->text() == "Monitor of " + input->description() &&
                                              a->data().toString() == input->monitor());
        }
        return offered && monitorOffered;
      },
      kSetUpMs))
      << [&] {
           std::string texts;
           for (QAction* a : menu->actions()) texts += a->text().toStdString() + " = " + a->data().toString().toStdString() + "; ";
           return texts;
         }();
  const QList<QAction*> entries = menu->actions();
  EXPECT_TRUE(entries.front()->text().startsWith("Default")) << entries.front()->text().toStdString();
  EXPECT_EQ(entries.front()->objectName(), "defaultInputDevice");
  EXPECT_TRUE(entries.front()->data().toString().isEmpty());
  EXPECT_TRUE(entries.front()->isChecked());
}

TEST_F(ListenTest, ShowsTheFramesOfATransmissionPlayedIntoTheInput) {
  const TwoLinePass pass = MakeTwoLinePass(7);
  const std::vector<morse::SynthLine>& lines = pass.lines;
  const morse::SynthOptions& options = pass.options;
  const QString wav = recording(lines, options);

  chooseInput();
  action("listenAction")->trigger();
  ASSERT_TRUE(action("listenAction")->isChecked()) << status().toStdString();
  EXPECT_TRUE(panelShown());
  EXPECT_TRUE(status().contains(input->description()));
  EXPECT_FALSE(action("followAction")->isEnabled());
  // Taken before playback starts, so it bounds the times the window can give each frame.
  const QDateTime started = QDateTime::currentDateTimeUtc();
  input->play(wav);

  // Real time: the recording lasts about 45 s.
  ASSERT_TRUE(QTest::qWaitFor([this] { return module.frames.FrameCount() >= 2; }, 120000))
      << "input: " << inputText().toStdString() << " status: " << status().toStdString();
  // Once two frames have arrived, exactly two must stay: the recording must not produce a third,
  // spurious frame.
  EXPECT_EQ(module.frames.FrameCount(), 2);
  EXPECT_TRUE(dialogs.boxes.empty());

  // Each line is led by the UTC minute its transmission started in.
  const QStringList got = inputText().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(got.size(), 2);
  const QRegularExpression led(R"(^(\d\d):(\d\d) )");
  for (int i = 0; i < 2; ++i) {
    const auto match = led.match(got[i]);
    ASSERT_TRUE(match.hasMatch()) << got[i].toStdString();
    const QString minute = got[i].left(5);
    // The minute is accepted if it is the one before the start, the start's own or the current
    // one. For example, with a start at 12:00:30 and a check at 12:01:10, the window accepts
    // 11:59, 12:00 or 12:01.
    const QString earliest = started.addSecs(-60).toString("HH:mm");
    const QString latest = QDateTime::currentDateTimeUtc().toString("HH:mm");
    EXPECT_TRUE(minute == earliest || minute == started.toString("HH:mm") || minute == latest) << got[i].toStdString();
    // mid(6) skips the "HH:mm " prefix, which is five characters and a space, leaving the line
    // exactly as synthesized.
    EXPECT_EQ(got[i].mid(6).toStdString(), lines[static_cast<std::size_t>(i)].text);
  }
  // The selector is on the newest frame; its battery voltage shows.
  const QString volts = QString::fromStdString(lines[1].text).section(' ', 4, 4).chopped(1);
  EXPECT_EQ(value(2), volts);

  // Both frames are kept in the history, received when their transmissions
  // began: the first after the lead-in, the second a line later.
  form->findChild<ui::HistoryRecorder*>()->waitForWrites();
  history::HistoryStore store;
  const QString kept =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kvlorb4-cw/history.sqlite3";
  ASSERT_EQ(store.open(kept.toStdString()).state, history::StoreState::Writable);
  EXPECT_EQ(store.frameCount(), 2);
  const morse::SynthRecording r = morse::Synthesize(lines, options);
  const std::optional<history::TimeRange> span = store.span();
  ASSERT_TRUE(span.has_value());
  // Converts a time in seconds after the start of playback into milliseconds since the epoch, the
  // unit of the stored span.
  const auto at = [&](double seconds) { return started.toMSecsSinceEpoch() + static_cast<qint64>(seconds * 1000); };
  // Heard only after its end, the first line is still kept at its start.
  EXPECT_GE(span->from, at(r.lineStarts[0] - 1.0));
  // The first frame's time must lie between one second before its line starts and the middle of
  // that line.
  EXPECT_LT(span->from, at((r.lineStarts[0] + r.lineEnds[0]) / 2));

  action("listenAction")->trigger();
  EXPECT_FALSE(action("listenAction")->isChecked());
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(action("followAction")->isEnabled());
  EXPECT_EQ(module.frames.FrameCount(), 2);
}

TEST_F(ListenTest, AnInputThatGoesAwayIsWaitedForAndTheFramesStay) {
  // Typing a frame line into the input box adds it at once, giving a frame that was there before
  // listening started.
  form->findChild<ui::MultiLineTextBox*>("inputBox")->setText("12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n");
  ASSERT_EQ(module.frames.FrameCount(), 1);
  chooseInput();
  action("listenAction")->trigger();
  ASSERT_TRUE(action("listenAction")->isChecked()) << status().toStdString();

  // Once the source is gone, listening stays on and waits. The earlier frame and its value must
  // survive.
  input->removeSource();
  ASSERT_TRUE(QTest::qWaitFor([this] { return status().startsWith("Waiting for"); }, kSetUpMs))
      << status().toStdString();
  EXPECT_TRUE(status().contains("lost at")) << status().toStdString();
  EXPECT_TRUE(action("listenAction")->isChecked());
  EXPECT_TRUE(panelShown());
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(module.frames.FrameCount(), 1);
  EXPECT_EQ(value(2), "4.19");

  // Stop while waiting: listening ends and says so.
  action("listenAction")->trigger();
  EXPECT_FALSE(action("listenAction")->isChecked());
  EXPECT_TRUE(status().startsWith("Stopped listening")) << status().toStdString();
  EXPECT_TRUE(action("followAction")->isEnabled());

  // The source chosen is remembered; listening on it while it is away says so at once.
  form = std::make_unique<ui::MainWindow>(module, dialogs);
  action("listenAction")->trigger();
  EXPECT_FALSE(action("listenAction")->isChecked());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(dialogs.boxes[0].text.contains("there is no sound source " + input->id()))
      << dialogs.boxes[0].text.toStdString();
}

TEST_F(ListenTest, RecordingThePassLeavesAPlayableFlacEvenWhenTheWindowIsClosed) {
  morse::SynthOptions options;
  options.sampleRate = 16000;
  options.snrDb = 30;
  options.leadIn = 0.5;
  const QString wav = recording({{"vvv", 0.5}}, options);

  chooseInput();
  // Recording is switched on before listening, so the status line reports the recording file as
  // soon as listening starts.
  action("recordAction")->trigger();
  ASSERT_TRUE(action("recordAction")->isChecked());
  const QDateTime started = QDateTime::currentDateTimeUtc();
  action("listenAction")->trigger();
  ASSERT_TRUE(action("listenAction")->isChecked());
  EXPECT_TRUE(status().contains("recording to")) << status().toStdString();
  input->play(wav);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !input->playing(); }, 30000));
  // The extra 300 ms lets the tail of the playback reach the window before it is closed.
  QTest::qWait(300);

  // Closed while recording: the file is finished on the way out.
  form->close();
  form.reset();

  const QStringList files = QDir(dir.path()).entryList({"kvlorb4_cw_*.flac"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QRegularExpression named(R"(^kvlorb4_cw_(\d{8}_\d{6})\.flac$)");
  const auto match = named.match(files[0]);
  ASSERT_TRUE(match.hasMatch()) << files[0].toStdString();
  // The name's time stamp is read as UTC and must lie within two seconds of the moment listening
  // started.
  const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyyMMdd_HHmmss");
  EXPECT_LE(std::abs(QDateTime(stamp.date(), stamp.time(), Qt::UTC).secsTo(started)), 2);

  audio::AudioFileReader reader(QDir(dir.path()).filePath(files[0]).toStdString());
  // rfind with position 0 is zero only when the format name begins with "FLAC".
  EXPECT_EQ(reader.formatName().rfind("FLAC", 0), 0u) << reader.formatName();
  // Everything played went in (the player needs a moment to start).
  EXPECT_GT(reader.durationSeconds(), 2.0);
  std::vector<float> samples(static_cast<std::size_t>(reader.frames()));
  ASSERT_EQ(reader.read(samples.data(), samples.size()), samples.size());
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  // A peak above 0.1 shows that the file holds the played tones and not just silence.
  EXPECT_GT(peak, 0.1f);
}

TEST_F(ListenTest, ASoundSourceChosenWhileListeningToUdpTakesOverAndFreesThePort) {
  audio::UdpEndpoint any;
  any.port = 0;
  // Port 0 makes the system pick a free port. The temporary receiver is destroyed at the end of
  // the statement, which leaves that port free for the window to take.
  const auto port = static_cast<quint16>(audio::UdpAudioReceiver(any, {}).port());
  dialogs.udpSettings = ui::UdpSettings{"", port, 48000, 1};
  action("listenUdpAction")->trigger();
  ASSERT_TRUE(action("listenAction")->isChecked()) << status().toStdString();

  chooseInput();
  EXPECT_TRUE(action("listenAction")->isChecked());
  // Choosing a device while UDP listening is on switches listening over without stopping it or
  // showing a message.
  EXPECT_TRUE(status().startsWith("Listening to " + input->description())) << status().toStdString();
  EXPECT_TRUE(dialogs.boxes.empty());
  audio::UdpEndpoint same;
  same.port = port;
  // Binding the same port again succeeds only if the window has let go of its UDP socket.
  EXPECT_NO_THROW(audio::UdpAudioReceiver(same, {}));
}

TEST_F(ListenTest, ListeningAndFollowingALogExcludeEachOther) {
  const QString log = dir.filePath("decoder.log");
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // An empty log file is enough for following to start.
  file.close();
  dialogs.fileToOpen = log;
  action("followAction")->trigger();
  ASSERT_TRUE(action("followAction")->isChecked());
  EXPECT_FALSE(action("listenAction")->isEnabled());
  action("followAction")->trigger();
  EXPECT_TRUE(action("listenAction")->isEnabled());

  chooseInput();
  action("listenAction")->trigger();
  ASSERT_TRUE(action("listenAction")->isChecked());
  EXPECT_FALSE(action("followAction")->isEnabled());
  // While listening, neither following a log nor decoding an audio file can be started. Both come
  // back when listening stops.
  EXPECT_FALSE(action("decodeAudioAction")->isEnabled());
  action("listenAction")->trigger();
  EXPECT_TRUE(action("followAction")->isEnabled());
  EXPECT_TRUE(action("decodeAudioAction")->isEnabled());
}

}  // namespace
