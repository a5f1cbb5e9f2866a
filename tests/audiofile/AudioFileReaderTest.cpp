#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cmath>
#include <thread>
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

// Interleaved frames at 8 kHz in a libsndfile `format` the writer does not offer.
void WriteFrames(const std::string& path, int format, int channels, const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
  sf_close(file);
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
  WriteFrames(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, {0.5f, 0.1f, -0.2f, 0.4f, 1.0f, -1.0f});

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

// A FLAC cut by a full disk: the header's length never written (0) and the
// last frame cut part-way. A WAV cut short says how much of its declared
// length is there.
TEST(AudioFileReader, ReportsACutFlacWithoutLengthAndHowMuchOfAWavIsThere) {
  TempDir dir;
  const std::vector<float> tone = Tone(8000, 20.0, 700, 0.5);
  const std::string flac = dir / "disk-full.flac";
  audio::WriteAudioFile(flac, tone, 8000, audio::AudioFormat::Flac);
  {
    std::fstream f(flac, std::ios::in | std::ios::out | std::ios::binary);
    // STREAMINFO: the 36-bit total sample count ends at byte 25.
    char bytes[5];
    f.seekg(21);
    f.read(bytes, 5);
    bytes[0] = static_cast<char>(bytes[0] & 0xF0);
    for (int i = 1; i < 5; ++i) bytes[i] = 0;
    f.seekp(21);
    f.write(bytes, 5);
  }
  fs::resize_file(flac, fs::file_size(flac) - 300);
  const std::string wav = dir / "cut.wav";
  audio::WriteAudioFile(wav, tone, 8000, audio::AudioFormat::Wav16);
  fs::resize_file(wav, 44 + 2 * 40000);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {{flac, "truncated"}, {wav, "ends after 40000 samples of the 160000 its header declares (25%)"}};
  for (const auto& c : cases) {
    std::size_t got = 0;
    try {
      audio::AudioFileReader reader(c.path);
      got = ReadAll(reader).size();
      ADD_FAILURE() << c.path << " read to its end";
    } catch (const audio::AudioFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.path << ": " << e.what();
    }
    EXPECT_EQ(got, 0u);
  }
}

// Bytes written into a pipe from a thread, read back through the path of
// its reading end (as a shell's process substitution names it).
class PipeWriter {
 public:
  explicit PipeWriter(std::string bytes) {
    // A reader that stops early makes the writes fail instead.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read_ = ends[0];
    write_ = ends[1];
    thread_ = std::thread([this, bytes = std::move(bytes)] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(write_, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 4096));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      // Held open until the reader has had a good part: a reader that
      // waits for the end first would only get past this by the bound.
      for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      closedEarly = !release;
      ::close(write_);
    });
  }
  ~PipeWriter() {
    release = true;
    ::close(read_);
    thread_.join();
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(read_); }

  std::atomic<bool> release{false};
  std::atomic<bool> closedEarly{false};

 private:
  int read_ = -1;
  int write_ = -1;
  std::thread thread_;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// WAV (with a length and with a pipe writer's placeholder), Ogg and FLAC
// come through a pipe opened once by name; all but FLAC hand out samples
// before the pipe closes.
TEST(AudioFileReader, ReadsPipesAsTheyArrive) {
  TempDir dir;
  // Noise keeps Ogg's pages short, as real receiver audio does.
  std::vector<float> tone = Tone(8000, 6.0, 700, 0.3);
  std::uint32_t state = 1;
  for (float& x : tone) x += static_cast<float>((state = state * 1664525u + 1013904223u) >> 8) / (1 << 24) * 0.2f - 0.1f;
  const struct {
    const char* name;
    audio::AudioFormat format;
    bool placeholder;
    bool streams;
  } cases[] = {{"a.wav", audio::AudioFormat::Wav16, false, true},
               {"b.wav", audio::AudioFormat::Wav16, true, true},
               {"a.ogg", audio::AudioFormat::OggVorbis, false, true},
               {"a.flac", audio::AudioFormat::Flac, false, false}};
  for (const auto& c : cases) {
    audio::WriteAudioFile(dir / c.name, tone, 8000, c.format);
    std::string bytes = Slurp(dir / c.name);
    if (c.placeholder) bytes.replace(40, 4, "\xff\xff\xff\xff");
    PipeWriter writer(bytes);
    if (!c.streams) writer.release = true;
    audio::AudioFileReader reader(writer.path());
    EXPECT_TRUE(reader.isStream());
    std::vector<float> got(tone.size() + 10000);
    std::size_t total = 0;
    while (const std::size_t n = reader.read(got.data() + total, 1000)) {
      total += n;
      if (total >= tone.size() / 2) writer.release = true;
    }
    EXPECT_EQ(total, tone.size()) << c.name;
    EXPECT_FALSE(writer.closedEarly) << c.name;
  }
}

// Through a pipe only WAV, FLAC and Ogg are read (libsndfile's other
// readers are not all safe there); the same AIFF opens as a file.
TEST(AudioFileReader, APipeCarriesWavFlacOrOggOnly) {
  TempDir dir;
  const std::string aiff = dir / "a.aiff";
  const std::vector<float> tone = Tone(8000, 0.5);
  WriteFrames(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, tone);
  EXPECT_EQ(audio::AudioFileReader(aiff).frames(), static_cast<std::int64_t>(tone.size()));
  PipeWriter writer(Slurp(aiff));
  writer.release = true;
  try {
    audio::AudioFileReader reader(writer.path());
    ADD_FAILURE() << "opened";
  } catch (const audio::AudioFileError& e) {
    EXPECT_NE(std::string(e.what()).find("through a pipe: WAV, FLAC or Ogg"), std::string::npos) << e.what();
  }
}

// FLAC through a pipe is held whole, up to a limit; beyond it, refused.
TEST(AudioFileReader, RefusesFlacFromAPipeBeyondTheLimit) {
  std::string bytes = "fLaC";
  bytes.resize(audio::AudioFileReader::kFlacPipeLimit + (1 << 20), '\0');
  PipeWriter writer(std::move(bytes));
  writer.release = true;
  try {
    audio::AudioFileReader reader(writer.path());
    ADD_FAILURE() << "opened";
  } catch (const audio::AudioFileError& e) {
    EXPECT_NE(std::string(e.what()).find("longer than 128 MiB"), std::string::npos) << e.what();
  }
}

}  // namespace
