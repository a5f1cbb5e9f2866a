#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audiofile/AudioFileReader.h"
#include "audiofile/AudioFileWriter.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("audiofile-test-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::vector<float> Tone(int rate, double seconds, double hz = 700, double amplitude = 0.5) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t n = 0; n < x.size(); ++n)
    x[n] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate));
  return x;
}

std::vector<float> ReadAll(audio::AudioFileReader& reader, std::size_t block = 1000) {
  std::vector<float> all;
  std::vector<float> buffer(block);
  while (const std::size_t got = reader.read(buffer.data(), buffer.size()))
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  return all;
}

double Rms(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

struct FormatCase {
  audio::AudioFormat format;
  const char* file;
  int rate;
  int channels;
  const char* name;
  double tolerance;  // largest sample error; < 0: lossy, compare the level only
};

class ReaderFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ReaderFormats, ReadsMonoSamplesAtTheFileRate) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / c.file;
  const std::vector<float> tone = Tone(c.rate, 1.5);
  audio::WriteAudioFile(path, tone, c.rate, c.format, c.channels);

  audio::AudioFileReader reader(path);
  EXPECT_EQ(reader.sampleRate(), c.rate);
  EXPECT_EQ(reader.channels(), c.channels);
  EXPECT_EQ(reader.formatName(), c.name);
  EXPECT_EQ(reader.frames(), static_cast<std::int64_t>(tone.size()));
  EXPECT_NEAR(reader.durationSeconds(), 1.5, 1e-3);
  EXPECT_EQ(reader.progress(), 0.0);
  const std::vector<float> got = ReadAll(reader, 777);
  EXPECT_EQ(reader.progress(), 1.0);
  ASSERT_EQ(got.size(), tone.size());
  if (c.tolerance >= 0) {
    double worst = 0;
    for (std::size_t n = 0; n < got.size(); ++n) worst = std::max(worst, double(std::fabs(got[n] - tone[n])));
    EXPECT_LE(worst, c.tolerance);
  } else {
    EXPECT_NEAR(Rms(got), Rms(tone), 0.1 * Rms(tone));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderFormats,
    ::testing::Values(FormatCase{audio::AudioFormat::Wav8, "a.wav", 8000, 1, "WAV 8-bit", 1.0 / 64},
                      FormatCase{audio::AudioFormat::Wav16, "a.wav", 11025, 1, "WAV 16-bit", 1e-4},
                      FormatCase{audio::AudioFormat::Wav24, "a.wav", 44100, 2, "WAV 24-bit", 1e-6},
                      FormatCase{audio::AudioFormat::WavFloat, "a.wav", 48000, 1, "WAV float", 0},
                      FormatCase{audio::AudioFormat::Flac, "a.flac", 22050, 2, "FLAC 16-bit", 1e-4},
                      FormatCase{audio::AudioFormat::OggVorbis, "a.ogg", 16000, 1, "OGG Vorbis", -1}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
      std::string name;
      for (char ch : std::string(info.param.name) + std::to_string(info.param.rate))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      return name;
    });

TEST(AudioFileReader, MixesStereoChannels) {
  TempDir dir;
  const std::string path = dir / "stereo.wav";
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  const float frames[] = {0.5f, 0.1f, -0.2f, 0.4f, 1.0f, -1.0f};
  sf_writef_float(file, frames, 3);
  sf_close(file);

  audio::AudioFileReader reader(path);
  const std::vector<float> got = ReadAll(reader);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_FLOAT_EQ(got[0], 0.3f);
  EXPECT_FLOAT_EQ(got[1], 0.1f);
  EXPECT_FLOAT_EQ(got[2], 0.0f);
}

// The reason the user reads for each kind of file that cannot be used.
TEST(AudioFileReader, NamesWhyAFileCannotBeOpened) {
  TempDir dir;
  const std::string text = dir / "notes.wav";
  std::ofstream(text) << "12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n";
  const std::string fast = dir / "fast.wav";
  audio::WriteAudioFile(fast, Tone(96000, 0.1), 96000, audio::AudioFormat::Wav16);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "missing.wav", "No such file or directory"},
      {dir / "", "Is a directory"},
      {text, "not an audio file in a known format"},
      {fast, "sample rate 96000 Hz is outside 8000 to 48000 Hz"},
  };
  for (const auto& c : cases) {
    try {
      audio::AudioFileReader reader(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const audio::AudioFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.path << ": " << e.what();
    }
  }
}

// A recording cut short (a full disk, a crash) hands out what it has and
// then reports the truncation, for WAV as for the compressed formats.
TEST(AudioFileReader, ReportsATruncatedFileAfterItsSamples) {
  TempDir dir;
  const std::vector<float> tone = Tone(8000, 20.0, 700, 0.5);
  for (const auto& [name, format] :
       {std::pair{"cut.wav", audio::AudioFormat::Wav16}, std::pair{"cut.flac", audio::AudioFormat::Flac},
        std::pair{"cut.ogg", audio::AudioFormat::OggVorbis}}) {
    const std::string path = dir / name;
    audio::WriteAudioFile(path, tone, 8000, format);
    fs::resize_file(path, fs::file_size(path) / 2);
    std::vector<float> got;
    try {
      audio::AudioFileReader reader(path);
      std::vector<float> buffer(1024);
      while (const std::size_t n = reader.read(buffer.data(), buffer.size()))
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
      ADD_FAILURE() << name << " read to its end";
    } catch (const audio::AudioFileError& e) {
      EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << name << ": " << e.what();
    }
    EXPECT_GT(got.size(), tone.size() / 4) << name;
    EXPECT_LT(got.size(), tone.size() * 3 / 4) << name;
  }
}

}  // namespace
