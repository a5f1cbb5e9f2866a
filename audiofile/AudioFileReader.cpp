#include "audiofile/AudioFileReader.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace audio {

namespace {

// Standard input held in memory and served to libsndfile through its
// virtual I/O, since most formats seek while opening.
struct MemoryFile {
  std::string data;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size()); }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->data.size());
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target += file->position;
  if (whence == SEEK_END) target += size;
  file->position = std::clamp<sf_count_t>(target, 0, size);
  return file->position;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t left = static_cast<sf_count_t>(file->data.size()) - file->position;
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
  std::memcpy(out, file->data.data() + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::string ReadStandardInput() {
  std::string data;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) data.append(buffer, got);
  if (std::ferror(stdin)) throw AudioFileError(std::string("cannot read standard input: ") + std::strerror(errno));
  return data;
}

std::string Describe(int format) {
  std::string container;
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      container = "WAV";
      break;
    case SF_FORMAT_WAVEX:
      container = "WAV";
      break;
    case SF_FORMAT_FLAC:
      container = "FLAC";
      break;
    case SF_FORMAT_OGG:
      container = "OGG";
      break;
    case SF_FORMAT_AIFF:
      container = "AIFF";
      break;
    case SF_FORMAT_AU:
      container = "AU";
      break;
    default:
      container = "audio";
      break;
  }
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return container + " 8-bit";
    case SF_FORMAT_PCM_16:
      return container + " 16-bit";
    case SF_FORMAT_PCM_24:
      return container + " 24-bit";
    case SF_FORMAT_PCM_32:
      return container + " 32-bit";
    case SF_FORMAT_FLOAT:
      return container + " float";
    case SF_FORMAT_DOUBLE:
      return container + " double";
    case SF_FORMAT_VORBIS:
      return container + " Vorbis";
    default:
      return container;
  }
}

// libsndfile reads a WAV whose data stops short of its header's length
// without complaint and only notes "data : N (should be M)" in its log.
// Writers that cannot seek back put a huge placeholder length there; that
// is not a truncation.
// An Ogg stream cut short has no length in its header and is noted as
// "ended unexpectedly" (libsndfile's own writer leaves the end-of-stream
// flag out too, but those files announce their length).
bool LogShowsTruncation(SNDFILE* file, bool knownLength) {
  std::vector<char> log(1 << 14, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  const std::string text(log.data());
  if (!knownLength && text.find("ended unexpectedly") != std::string::npos) return true;
  const auto data = text.find("\ndata : ");
  if (data == std::string::npos) return false;
  const auto lineEnd = text.find('\n', data + 1);
  const std::string line = text.substr(data + 1, lineEnd - data - 1);
  if (line.find("should be") == std::string::npos) return false;
  const long long declared = std::strtoll(line.c_str() + 7, nullptr, 10);
  return declared > 0 && declared < 0x7FFF0000LL;
}

}  // namespace

struct AudioFileReader::Impl {
  MemoryFile memory;
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info{};
  SNDFILE* file = nullptr;
  bool knownLength = true;
  std::int64_t done = 0;
  std::vector<float> interleaved;
  bool ended = false;
};

AudioFileReader::AudioFileReader(const std::string& path) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  if (path == "-") {
    d.memory.data = ReadStandardInput();
    if (d.memory.data.empty()) throw AudioFileError("empty input");
    d.file = sf_open_virtual(&d.io, SFM_READ, &d.info, &d.memory);
  } else {
    // Name the system's reason (no such file, permission) in its own words.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) throw AudioFileError(std::strerror(errno));
    std::fclose(probe);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw AudioFileError(std::strerror(EISDIR));
    d.file = sf_open(path.c_str(), SFM_READ, &d.info);
  }
  if (!d.file) {
    const std::string reason = sf_strerror(nullptr);
    if (reason.find("not recognised") != std::string::npos || reason.empty() || reason == "No Error.")
      throw AudioFileError("not an audio file in a known format");
    throw AudioFileError("cannot decode: " + reason);
  }
  if (d.info.channels < 1) {
    sf_close(d.file);
    throw AudioFileError("no audio channels");
  }
  if (d.info.samplerate < kMinRate || d.info.samplerate > kMaxRate) {
    sf_close(d.file);
    throw AudioFileError("sample rate " + std::to_string(d.info.samplerate) + " Hz is outside 8000 to 48000 Hz");
  }
  // Ogg streams cut short, and WAV streams written to a pipe, have no
  // frame count that can be trusted.
  d.knownLength = d.info.frames > 0 && d.info.frames < std::numeric_limits<sf_count_t>::max() / 4 &&
                  d.info.frames < 0x7FFF0000LL / d.info.channels;
}

AudioFileReader::~AudioFileReader() {
  if (impl_ && impl_->file) sf_close(impl_->file);
}

double AudioFileReader::sampleRate() const { return impl_->info.samplerate; }

int AudioFileReader::channels() const { return impl_->info.channels; }

std::int64_t AudioFileReader::frames() const { return impl_->knownLength ? impl_->info.frames : -1; }

double AudioFileReader::durationSeconds() const {
  return impl_->knownLength ? static_cast<double>(impl_->info.frames) / impl_->info.samplerate : -1.0;
}

std::string AudioFileReader::formatName() const { return Describe(impl_->info.format); }

std::size_t AudioFileReader::read(float* out, std::size_t maxFrames) {
  Impl& d = *impl_;
  if (d.ended || maxFrames == 0) return 0;
  const int channels = d.info.channels;
  float* target = out;
  if (channels > 1) {
    d.interleaved.resize(maxFrames * static_cast<std::size_t>(channels));
    target = d.interleaved.data();
  }
  const sf_count_t got = sf_readf_float(d.file, target, static_cast<sf_count_t>(maxFrames));
  if (got > 0) {
    if (channels > 1) {
      for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += target[i * channels + c];
        out[i] = sum / static_cast<float>(channels);
      }
    }
    d.done += got;
    return static_cast<std::size_t>(got);
  }
  d.ended = true;
  if (sf_error(d.file) != SF_ERR_NO_ERROR)
    throw AudioFileError(std::string("truncated or damaged after ") + std::to_string(d.done) +
                         " samples: " + sf_strerror(d.file));
  if ((d.knownLength && d.done < d.info.frames) || LogShowsTruncation(d.file, d.knownLength))
    throw AudioFileError("truncated: the audio data ends after " + std::to_string(d.done) + " samples of " +
                         (d.knownLength ? std::to_string(d.info.frames) : std::string("more")));
  return 0;
}

double AudioFileReader::progress() const {
  const Impl& d = *impl_;
  if (d.ended) return 1.0;
  if (!d.knownLength || d.info.frames <= 0) return 0.0;
  return std::min(1.0, static_cast<double>(d.done) / static_cast<double>(d.info.frames));
}

}  // namespace audio
