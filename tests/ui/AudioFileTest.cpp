// File > Decode Audio File... and dropped recordings: decoded on a worker
// thread with progress and Cancel, the lines put into the input as if
// pasted, the waterfall's marker on the decoder's tone.

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "RecordingDialogs.h"
#include "audiofile/AudioFileWriter.h"
#include "audiofile/FlacRecorder.h"
#include "history/HistoryStore.h"
#include "ui/history/HistoryRecorder.h"
#include "morse/BeaconSynth.h"
#include "ui/audio/AudioFileDecoder.h"
#include "ui/audio/AudioPanel.h"
#include "ui/shared/Controls.h"
#include "ui/chart/ChartControl.h"
#include "ui/main/InputArea.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"
#include "ui/audio/Waterfall.h"

namespace {

// Upper bound for every qWaitFor in these tests, so a decode that never ends fails its ASSERT
// instead of hanging the run.
constexpr int kDecodeMs = 120000;  // generous: the machine is shared

// Each test gets a fresh temporary folder, program state, recording dialogs and main window. The
// members are built in declaration order, so module and dialogs exist before form is built from
// them, and form is destroyed first.
class AudioFileTest : public testing::Test {
 protected:
  // The window is shown and exposed before any test runs, because the tests check visibility,
  // geometry and screen fit.
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  // Writes a recording whose last sample was taken at `end`.
  QString write(const QString& name, const morse::SynthRecording& r, double rate, const QDateTime& end,
                audio::AudioFormat format = audio::AudioFormat::Wav16) {
    // The file is written first, and then its modification time is set to `end`. The tests compute
    // each line's expected start back from that time, so it stands for the moment the last sample
    // was taken.
    const QString path = dir.filePath(name);
    audio::WriteAudioFile(path.toStdString(), r.samples, static_cast<int>(rate), format);
    QFile file(path);
    // QFileDevice::setFileTime needs an open file, hence the open. EXPECT rather than ASSERT is
    // used because gtest's ASSERT cannot return from a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(end, QFileDevice::FileModificationTime));
    return path;
  }

  // Two hours of silence at 8 kHz: small as FLAC, yet seconds of work for
  // the decoder, so a test can act while it runs.
  QString longRecording(const QString& name) {
    const QString path = dir.filePath(name);
    audio::FlacRecorder recorder;
    std::string error;
    EXPECT_TRUE(recorder.open(path.toStdString(), 8000, &error)) << error;
    // One minute at 8000 samples per second is 480000 zero samples. 120 writes make two hours,
    // 57.6 million samples.
    const std::vector<float> minute(8000 * 60, 0.0f);
    for (int i = 0; i < 120; ++i) recorder.write(minute.data(), minute.size(), &error);
    return path;
  }

  bool decoding() { return decoder()->isDecoding(); }
  bool finishes() {
    // Returns false if the decoder is still busy after kDecodeMs.
    return QTest::qWaitFor([this] { return !decoding(); }, kDecodeMs);
  }

  // These helpers find widgets by type or object name, so the tests depend on those names.
  ui::AudioFileDecoder* decoder() { return form.findChild<ui::AudioFileDecoder*>(); }
  QAction* action(const char* name) { return form.findChild<QAction*>(name); }
  QString status() { return form.findChild<QLineEdit*>("statusLine")->text(); }
  ui::MultiLineTextBox* input() { return form.findChild<ui::MultiLineTextBox*>("inputBox"); }
  QDockWidget* dock() { return form.findChild<QDockWidget*>("audioDock"); }
  QProgressBar* progress() { return form.findChild<QProgressBar*>("decodeProgress"); }

  QTemporaryDir dir;
  ui::ProgramState module;
  RecordingDialogs dialogs;
  ui::MainWindow form{module, dialogs};
};

TEST_F(AudioFileTest, DecodesAFileWithProgressAndPutsItsTimedLinesIntoTheInput) {
  std::uint32_t seed = 3;
  const std::vector<morse::SynthLine> lines{
      {morse::RandomBeaconLine(seed), 2}, {morse::RandomBeaconLine(seed), 2}, {morse::RandomBeaconLine(seed), 2}};
  morse::SynthOptions options;
  options.sampleRate = 8000;
  options.wpm = 22;
  options.snrDb = 12;
  const morse::SynthRecording r = morse::Synthesize(lines, options);
  // Length in seconds. For example, 80000 samples at 8000 Hz give 10 s.
  const double seconds = static_cast<double>(r.samples.size()) / options.sampleRate;
  // Ends at 10:02:30 UTC three days ago: it started then less its length.
  const QDateTime end(QDate::currentDate().addDays(-3), QTime(10, 2, 30), Qt::UTC);
  dialogs.fileToOpen = write("pass.flac", r, options.sampleRate, end, audio::AudioFormat::Flac);

  std::vector<double> reported;
  // With form as the context object, reports emitted on the worker thread are queued to form's
  // thread, so `reported` is only touched there.
  QObject::connect(decoder(), &ui::AudioFileDecoder::report, &form,
                   [&](const ui::DecoderReport& report) { reported.push_back(report.progress); });
  // Taken before the decode starts, so the check below can show that opening the waterfall dock
  // did not move the existing layout.
  const int geometryBottom = form.findChild<QWidget*>("frameSelector")->geometry().bottom();
  action("decodeAudioAction")->trigger();
  ASSERT_TRUE(decoding());
  EXPECT_TRUE(dock()->isVisible());
  EXPECT_TRUE(progress()->isVisible());
  EXPECT_TRUE(form.findChild<QPushButton*>("cancelDecodeButton")->isVisible());
  EXPECT_FALSE(action("listenAction")->isEnabled());
  EXPECT_TRUE(status().startsWith("Decoding"));
  // The original layout stays where it was.
  EXPECT_EQ(form.findChild<QWidget*>("frameSelector")->geometry().bottom(), geometryBottom);
  // The window, grown by the waterfall, still fits the screen.
  const QRect screen = form.screen()->availableGeometry();
  EXPECT_LE(form.frameGeometry().height(), screen.height());
  // A floating dock must fit on screen itself. A docked one is checked through the main window's
  // frame.
  const QRect panel = dock()->isFloating() ? dock()->frameGeometry() : form.frameGeometry();
  EXPECT_TRUE(screen.contains(panel)) << panel.y() << " " << panel.height();
  ASSERT_TRUE(finishes());

  EXPECT_FALSE(dock()->isVisible());
  EXPECT_TRUE(action("listenAction")->isEnabled());
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_GE(reported.front(), 0.0);
  // The last report is exactly 1.0, not merely close to it.
  EXPECT_EQ(reported.back(), 1.0);

  const QStringList got = input()->text().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(got.size(), 3) << input()->text().toStdString();
  for (std::size_t i = 0; i < 3; ++i) {
    // Expected start = end + (line start − recording length). For example, a line starting 2 s
    // into a 10 s recording that ends at 10:02:30 starts at 10:02:22 and is shown as "10:02 "
    // followed by its text.
    const QDateTime start = end.addMSecs(static_cast<qint64>((r.lineStarts[i] - seconds) * 1000));
    EXPECT_EQ(got[static_cast<int>(i)].toStdString(), start.toString("HH:mm ").toStdString() + lines[i].text);
  }
  EXPECT_EQ(module.frames.FrameCount(), 3);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(status(), "3 lines decoded from " + dialogs.fileToOpen);

  // The decoded frames are kept in the history too (the tests' own data
  // folder), on the recording's day, at their transmissions' starts.
  form.findChild<ui::HistoryRecorder*>()->waitForWrites();
  history::HistoryStore store;
  const QString kept =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kvlorb4-cw/history.sqlite3";
  ASSERT_EQ(store.open(kept.toStdString()).state, history::StoreState::Writable);
  EXPECT_EQ(store.frameCount(), 3);
  const auto span = store.span();
  ASSERT_TRUE(span.has_value());
  const qint64 firstStart = end.addMSecs(static_cast<qint64>((r.lineStarts[0] - seconds) * 1000)).toMSecsSinceEpoch();
  const qint64 lastStart = end.addMSecs(static_cast<qint64>((r.lineStarts[2] - seconds) * 1000)).toMSecsSinceEpoch();
  // A tolerance of one second on each end of the kept span.
  EXPECT_NEAR(static_cast<double>(span->from), static_cast<double>(firstStart), 1000);
  EXPECT_NEAR(static_cast<double>(span->to), static_cast<double>(lastStart), 1000);

  // Decoded again: the same frames, not kept twice.
  action("decodeAudioAction")->trigger();
  ASSERT_TRUE(finishes());
  EXPECT_EQ(store.frameCount(), 3);
}

TEST_F(AudioFileTest, ARecordingOfSomethingElseIsCountedAsLinesWithoutBeaconData) {
  std::vector<morse::SynthLine> lines;
  for (const char* text : {"cq cq de dl1abc k", "test test vvv", "qrz de ok1xyz", "73 tu ee", "cq sat de g4abc"})
    lines.push_back({text, 4});
  morse::SynthOptions options;
  options.sampleRate = 8000;
  options.snrDb = 20;
  dialogs.fileToOpen =
      write("other.wav", morse::Synthesize(lines, options), options.sampleRate, QDateTime::currentDateTimeUtc());
  action("decodeAudioAction")->trigger();
  ASSERT_TRUE(finishes());
  // Live lines: no boxes, as when listening; the status line counts them.
  EXPECT_TRUE(dialogs.boxes.empty());
  // All five lines are counted, and all five are reported as lacking beacon data.
  EXPECT_EQ(status(), "5 lines decoded from " + dialogs.fileToOpen + ", 5 without beacon data");
  // No frames are made, yet the text still reaches the input.
  EXPECT_EQ(module.frames.FrameCount(), 0);
  EXPECT_TRUE(input()->text().contains("dl1abc"));
}

TEST_F(AudioFileTest, FramesShowWhileDecodingAndCancelKeepsThem) {
  std::uint32_t seed = 5;
  const std::vector<morse::SynthLine> lines{{morse::RandomBeaconLine(seed), 2}, {morse::RandomBeaconLine(seed), 2}};
  morse::SynthOptions options;
  options.sampleRate = 8000;
  options.snrDb = 15;
  morse::SynthRecording r = morse::Synthesize(lines, options);
  // Then an hour of silence: seconds of work left when the lines are in.
  r.samples.resize(r.samples.size() + 3600 * 8000, 0.0f);
  dialogs.fileToOpen = write("pass.flac", r, options.sampleRate, QDateTime::currentDateTimeUtc(),
                             audio::AudioFormat::Flac);
  // Input text that the decode is expected to replace.
  input()->setText("12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n");
  action("decodeAudioAction")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return module.frames.FrameCount() == 2; }, kDecodeMs));
  // Still decoding after both frames appear, so the Cancel below lands mid-decode.
  ASSERT_TRUE(decoding());
  // The decoded lines replaced the input; the selector is on the newest.
  EXPECT_FALSE(input()->text().contains("12:34"));
  EXPECT_EQ(form.findChild<QLineEdit*>("frameCounter")->text(), "#2 / 2");
  QTest::mouseClick(form.findChild<QPushButton*>("cancelDecodeButton"), Qt::LeftButton);
  ASSERT_TRUE(finishes());
  // The cancel message counts the lines decoded so far.
  EXPECT_EQ(status(), "Decoding " + dialogs.fileToOpen + " cancelled after 2 lines");
  EXPECT_EQ(module.frames.FrameCount(), 2);
  EXPECT_TRUE(input()->text().endsWith(QString::fromStdString(lines[1].text) + "\n"));
}

TEST_F(AudioFileTest, ARecordingThatEndsInsideALineGivesNoValueFromItsCutToken) {
  std::uint32_t seed = 21;
  const std::vector<morse::SynthLine> lines{{morse::RandomBeaconLine(seed), 2}};
  morse::SynthOptions options;
  options.sampleRate = 8000;
  options.snrDb = 20;
  morse::SynthRecording r = morse::Synthesize(lines, options);
  // Ends two thirds into the line, inside one of its values.
  const double cutAt = r.lineStarts[0] + (r.lineEnds[0] - r.lineStarts[0]) * 2 / 3;
  r.samples.resize(static_cast<std::size_t>(cutAt * options.sampleRate));
  dialogs.fileToOpen = write("cut.wav", r, options.sampleRate, QDateTime::currentDateTimeUtc());
  action("decodeAudioAction")->trigger();
  ASSERT_TRUE(finishes());
  EXPECT_TRUE(status().contains("was cut off")) << status().toStdString();
  // mid(6) skips the six characters of "HH:MM ".
  const QString got = input()->text().trimmed().mid(6);  // after "HH:MM "
  const QString sent = QString::fromStdString(lines[0].text);
  // The decoded text must be a prefix of the sent line ending just before a space, so the cut
  // token is dropped whole rather than kept in part.
  EXPECT_TRUE(sent.startsWith(got + ' ')) << got.toStdString() << " | " << sent.toStdString();
  ASSERT_EQ(module.frames.FrameCount(), 1);
  // Cut before the temperature: it is absent, not read from a token's start.
  ASSERT_LT(got.split(' ').size(), 7) << got.toStdString();
  // The fifth value box (index 4) stays empty.
  EXPECT_EQ(form.findChild<QLineEdit*>("valueBox(4)")->text(), "");
}

TEST_F(AudioFileTest, CancelStopsALongFileAndLeavesTheInputAlone) {
  input()->setText("12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n");
  dialogs.fileToOpen = longRecording("long.flac");

  // The dialog is expected to open in this folder.
  module.imagePath = dir.path().toStdString() + "/shots/";
  action("decodeAudioAction")->trigger();
  ASSERT_TRUE(decoding());
  // The dialog opened where recordings are saved; the chart says what the
  // window waits for.
  EXPECT_EQ(dialogs.openedIn, std::vector<QString>{dir.path() + "/shots/"});
  EXPECT_EQ(form.findChild<ui::ChartControl*>("chart")->emptyText(), "No frames yet: decoding long.flac");
  // Waits until progress has moved, so the Cancel comes after decoding has visibly started.
  ASSERT_TRUE(QTest::qWaitFor([this] { return progress()->value() > 0; }, kDecodeMs));
  QTest::mouseClick(form.findChild<QPushButton*>("cancelDecodeButton"), Qt::LeftButton);
  ASSERT_TRUE(finishes());
  // Progress below its maximum shows the decode stopped before the end.
  EXPECT_LT(progress()->value(), progress()->maximum());
  EXPECT_EQ(status(), "Decoding " + dialogs.fileToOpen + " cancelled");
  EXPECT_FALSE(dock()->isVisible());
  // The one frame comes from the preset input line, which is left in place.
  EXPECT_EQ(module.frames.FrameCount(), 1);
  EXPECT_TRUE(input()->text().startsWith("12:34 0 qz9kvx"));
  EXPECT_EQ(form.findChild<ui::ChartControl*>("chart")->emptyText(),
            "No frames yet: paste beacon lines into the box above");

  // The next dialog opens in the folder of the recording opened last.
  dialogs.fileToOpen.clear();
  action("decodeAudioAction")->trigger();
  ASSERT_EQ(dialogs.openedIn.size(), 2u);
  // The folder of long.flac, not imagePath.
  EXPECT_EQ(dialogs.openedIn[1], dir.path());
}

TEST_F(AudioFileTest, ADroppedRecordingIsDecodedAndAnUnreadableOneSaysWhy) {
  std::uint32_t seed = 11;
  const std::vector<morse::SynthLine> lines{{morse::RandomBeaconLine(seed), 2}};
  morse::SynthOptions options;
  // A second sample rate, besides the 8000 Hz used elsewhere.
  options.sampleRate = 11025;
  options.snrDb = 20;
  const QString path =
      write("drop.wav", morse::Synthesize(lines, options), options.sampleRate, QDateTime::currentDateTimeUtc());
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  // The drag must be accepted on enter, or the drop that follows is not delivered as a drop.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
  // Decoding has already begun when sendEvent returns.
  ASSERT_TRUE(decoding());
  ASSERT_TRUE(finishes());
  EXPECT_EQ(module.frames.FrameCount(), 1);
  EXPECT_TRUE(input()->text().endsWith(QString::fromStdString(lines[0].text) + "\n"));

  // An .ogg name whose content is plain text.
  QFile broken(dir.filePath("broken.ogg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a recording");
  broken.close();
  mime.setUrls({QUrl::fromLocalFile(broken.fileName())});
  QDragEnterEvent enterBroken(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enterBroken);
  QDropEvent dropBroken(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &dropBroken);
  // The unreadable file never starts a decode. Instead it yields exactly one message box.
  EXPECT_FALSE(decoding());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(dialogs.boxes[0].text.startsWith("Cannot decode " + broken.fileName()))
      << dialogs.boxes[0].text.toStdString();
  // The frame from the earlier drop is kept.
  EXPECT_EQ(module.frames.FrameCount(), 1);
}

TEST_F(AudioFileTest, AClickOnTheWaterfallHoldsTheToneUntilAuto) {
  ui::AudioPanel* panel = form.findChild<ui::AudioPanel*>("audioPanel");
  ui::Waterfall* waterfall = panel->waterfall();
  QPushButton* automatic = form.findChild<QPushButton*>("autoToneButton");
  dialogs.fileToOpen = longRecording("hold.flac");
  action("decodeAudioAction")->trigger();
  ASSERT_TRUE(decoding());
  // Auto is disabled while the marker already follows the decoder.
  EXPECT_FALSE(automatic->isEnabled());

  // Clicks at the waterfall x of 1000 Hz, halfway down.
  QTest::mouseClick(waterfall, Qt::LeftButton, {}, QPoint(waterfall->xOf(1000), waterfall->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return waterfall->markerHeld(); }, kDecodeMs));
  // Held within 6 Hz of the clicked tone.
  EXPECT_NEAR(waterfall->markerHz(), 1000, 6);
  EXPECT_TRUE(automatic->isEnabled());

  QTest::mouseClick(automatic, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !waterfall->markerHeld(); }, kDecodeMs));
  EXPECT_FALSE(automatic->isEnabled());
  // Stops the two-hour recording so the test ends promptly.
  QTest::mouseClick(form.findChild<QPushButton*>("cancelDecodeButton"), Qt::LeftButton);
  ASSERT_TRUE(finishes());
}

}  // namespace
