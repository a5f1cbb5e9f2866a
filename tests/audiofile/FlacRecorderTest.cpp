/*
 * Records a generated sine tone through audio::FlacRecorder into a temporary folder named for the
 * process, then reads the file back with audio::AudioFileReader to check its length, sample rate
 * and sample values. The fixture creates the folder when each test starts and removes it with all
 * its contents when the test ends, so files from one test never reach another. The tests cover
 * writing uneven blocks, finishing the file in the destructor, clipping samples that are out of
 * range, and failing to open a file in a folder that does not exist.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audiofile/AudioFileReader.h"
#include "audiofile/FlacRecorder.h"

namespace fs = std::filesystem;

namespace {

class FlacRecorderTest : public testing::Test {
 protected:
  FlacRecorderTest() : dir_(fs::temp_directory_path() / ("flac-recorder-test-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~FlacRecorderTest() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Calls read until it returns zero, and appends only the first `got` samples of each 777-sample
  // chunk, so a short last chunk adds no stale samples.
  static std::vector<float> ReadAll(const std::string& file, double* rate) {
    audio::AudioFileReader reader(file);
    *rate = reader.sampleRate();
    std::vector<float> all;
    std::vector<float> buffer(777);
    while (const std::size_t got = reader.read(buffer.data(), buffer.size()))
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    return all;
  }

  fs::path dir_;
};

// Yields seconds*rate samples of a sine with amplitude 0.5, stepping 0.1 radian per sample; 48000
// and 2.5 give 120000 samples, all within [-0.5, 0.5].
std::vector<float> Tone(int rate, double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(0.5 * std::sin(0.1 * static_cast<double>(n)));
  return x;
}

TEST_F(FlacRecorderTest, WritesWhatWasHeardBlockByBlock) {
  const std::vector<float> tone = Tone(48000, 2.5);
  audio::FlacRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.open(path("pass.flac"), 48000, &error)) << error;
  // Blocks of uneven sizes, as a sound card delivers them.
  std::size_t at = 0;
  // Each size is the previous size times 3, mod 5000, plus 1, giving 1, 4, 13, 40, 121 and so on,
  // so every block holds 1 to 5000 samples; the last block is cut to what is left.
  for (std::size_t size = 1; at < tone.size(); size = size * 3 % 5000 + 1) {
    const std::size_t n = std::min(size, tone.size() - at);
    ASSERT_TRUE(recorder.write(tone.data() + at, n, &error)) << error;
    at += n;
  }
  // 120000 samples at 48000 per second make exactly 2.5 seconds, so an exact comparison is
  // expected.
  EXPECT_DOUBLE_EQ(recorder.seconds(), 2.5);
  recorder.close();
  EXPECT_FALSE(recorder.isOpen());

  double rate = 0;
  const std::vector<float> back = ReadAll(path("pass.flac"), &rate);
  EXPECT_EQ(rate, 48000);
  ASSERT_EQ(back.size(), tone.size());
  // Every 97th sample is compared within 1/16384, which leaves room for rounding to the integer
  // samples that the file stores.
  for (std::size_t n = 0; n < tone.size(); n += 97) EXPECT_NEAR(back[n], tone[n], 1.0 / 16384) << n;
}

TEST_F(FlacRecorderTest, TheDestructorFinishesTheFile) {
  {
    audio::FlacRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path("closed.flac"), 8000, &error)) << error;
    const std::vector<float> tone = Tone(8000, 1.0);
    ASSERT_TRUE(recorder.write(tone.data(), tone.size(), &error));
  }
  double rate = 0;
  // One second at 8000 Hz is 8000 samples; getting all of them back shows that the destructor
  // alone finished the file.
  EXPECT_EQ(ReadAll(path("closed.flac"), &rate).size(), 8000u);
}

TEST_F(FlacRecorderTest, LoudInputIsClippedNotWrappedRound) {
  std::string error;
  {
    audio::FlacRecorder recorder;
    ASSERT_TRUE(recorder.open(path("loud.flac"), 8000, &error)) << error;
    const std::vector<float> loud{1.5f, -2.0f, 0.25f};
    ASSERT_TRUE(recorder.write(loud.data(), loud.size(), &error));
  }
  double rate = 0;
  const std::vector<float> back = ReadAll(path("loud.flac"), &rate);
  ASSERT_EQ(back.size(), 3u);
  // 1.5 and -2.0 must come back near full scale with their own sign; wrapping would flip or shrink
  // them.
  EXPECT_GT(back[0], 0.99f);
  EXPECT_LT(back[1], -0.99f);
  EXPECT_NEAR(back[2], 0.25f, 1e-4);
}

TEST_F(FlacRecorderTest, AFolderThatIsNotThereIsAnError) {
  audio::FlacRecorder recorder;
  std::string error;
  EXPECT_FALSE(recorder.open(path("no/such/folder/x.flac"), 48000, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(recorder.isOpen());
  const float sample = 0;
  // Once open has failed, write fails too instead of writing nowhere.
  EXPECT_FALSE(recorder.write(&sample, 1, &error));
}

}  // namespace
