#include "audiofile/AudioFileReader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "audiofile/StreamFeeder.h"

namespace audio {

namespace {

// FLAC from a pipe held in memory and served to libsndfile through its
// virtual I/O, since FLAC seeks while opening.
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

// What libsndfile's log says of a file that ends early: the number of
// samples its header declared (or -1 when that is not known), and whether
// it was cut at all.
struct LogVerdict {
  bool truncated = false;
  long long declared = -1;
};

// libsndfile reads a WAV whose data stops short of its header's length
// without complaint and only notes "data : N (should be M)" in its log.
// Writers that cannot seek back put a huge placeholder length there; that
// is not a truncation.
// An Ogg stream cut short has no length in its header and is noted as
// "ended unexpectedly" (libsndfile's own writer leaves the end-of-stream
// flag out too, but those files announce their length).
// A FLAC cut inside its last frame (a full disk: the header's length not
// yet written either) loses sync there, which only the log records.
LogVerdict ReadLog(SNDFILE* file, bool knownLength) {
  std::vector<char> log(1 << 14, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  const std::string text(log.data());
  LogVerdict verdict;
  if (text.find("ERROR : FLAC__STREAM_DECODER_ERROR") != std::string::npos) verdict.truncated = true;
  if (!knownLength && text.find("ended unexpectedly") != std::string::npos) verdict.truncated = true;
  const auto data = text.find("\ndata : ");
  if (data == std::string::npos) return verdict;
  const auto lineEnd = text.find('\n', data + 1);
  const std::string line = text.substr(data + 1, lineEnd - data - 1);
  if (line.find("should be") == std::string::npos) return verdict;
  const long long declaredBytes = std::strtoll(line.c_str() + 7, nullptr, 10);
  if (declaredBytes <= 0 || declaredBytes >= 0x7FFF0000LL) return verdict;
  verdict.truncated = true;
  const auto align = text.find("Block Align   : ");
  const long long blockAlign = align == std::string::npos ? 0 : std::strtoll(text.c_str() + align + 16, nullptr, 10);
  if (blockAlign > 0) verdict.declared = declaredBytes / blockAlign;
  return verdict;
}

bool IsFlac(const std::string& head) { return head.compare(0, 4, "fLaC") == 0; }

// The formats a pipe may carry. libsndfile's readers of the others are not
// all safe on a pipe (its MPEG reader overruns a buffer on some input), and
// none of them is what a receiver or an SDR program writes.
bool StreamsFromAPipe(const std::string& head) {
  for (const char* magic : {"RIFF", "RIFX", "RF64", "OggS"})
    if (head.compare(0, 4, magic) == 0) return true;
  return false;
}

}  // namespace

struct AudioFileReader::Impl {
  ~Impl() {
    if (file) sf_close(file);
    // The feeder's pipe is closed before the feeder is stopped, so its copy
    // cannot stay blocked on a full pipe. libsndfile is never given it to
    // close: it would close it even when it fails to open.
    if (feeder) ::close(feeder->readFd());
    feeder.reset();
    if (ownFd >= 0) ::close(ownFd);
  }

  void openStream(int fd, const std::atomic<bool>* stop);

  MemoryFile memory;
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info{};
  SNDFILE* file = nullptr;
  int ownFd = -1;  // the file opened by name, closed at the end
  std::unique_ptr<StreamFeeder> feeder;
  bool stream = false;
  bool knownLength = true;
  std::int64_t done = 0;
  std::vector<float> interleaved;
  bool ended = false;
};

void AudioFileReader::Impl::openStream(int fd, const std::atomic<bool>* stop) {
  stream = true;
  std::string head;
  // Enough to tell FLAC from the rest.
  while (head.size() < 4) {
    if (stop && *stop) throw AudioFileError("stopped");
    if (!WaitReadable(fd, 200)) continue;
    char byte[4];
    const ssize_t n = ::read(fd, byte, 4 - head.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw AudioFileError(std::strerror(errno));
    if (n == 0) break;
    head.append(byte, static_cast<std::size_t>(n));
  }
  if (head.empty()) throw AudioFileError("empty input");
  if (IsFlac(head)) {
    memory.data = std::move(head);
    try {
      if (!ReadWhole(fd, memory.data, kFlacPipeLimit, stop)) {
        if (stop && *stop) throw AudioFileError("stopped");
        throw AudioFileError("FLAC from a pipe is held whole to be decoded, and this one is longer than " +
                             std::to_string(kFlacPipeLimit >> 20) + " MiB; name the file instead");
      }
    } catch (const std::system_error& e) {
      throw AudioFileError(std::string("cannot read: ") + std::strerror(e.code().value()));
    }
    file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    return;
  }
  if (!StreamsFromAPipe(head))
    throw AudioFileError("not an audio file in a known format (through a pipe: WAV, FLAC or Ogg)");
  try {
    feeder = std::make_unique<StreamFeeder>(fd, std::move(head), stop);
  } catch (const std::system_error& e) {
    throw AudioFileError(e.what());
  }
  file = sf_open_fd(feeder->readFd(), SFM_READ, &info, SF_FALSE);
}

AudioFileReader::AudioFileReader(const std::string& path, const std::atomic<bool>* stop)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  int fd = STDIN_FILENO;
  if (path != "-") {
    // Opened once: a FIFO or a process substitution cannot be opened twice.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Name the system's reason (no such file, permission) in its own words.
    if (fd < 0) throw AudioFileError(std::strerror(errno));
    d.ownFd = fd;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw AudioFileError(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw AudioFileError(std::strerror(EISDIR));
  if (S_ISREG(status.st_mode)) {
    if (status.st_size == 0) throw AudioFileError("empty input");
    d.file = sf_open_fd(fd, SFM_READ, &d.info, SF_FALSE);
  } else {
    d.openStream(fd, stop);
  }
  if (!d.file) {
    const std::string reason = sf_strerror(nullptr);
    if (reason.find("not recognised") != std::string::npos || reason.empty() || reason == "No Error.")
      throw AudioFileError("not an audio file in a known format");
    throw AudioFileError("cannot decode: " + reason);
  }
  if (d.info.channels < 1) throw AudioFileError("no audio channels");
  if (d.info.samplerate < kMinRate || d.info.samplerate > kMaxRate)
    throw AudioFileError("sample rate " + std::to_string(d.info.samplerate) + " Hz is outside 8000 to 48000 Hz");
  // Ogg streams cut short, and WAV streams written to a pipe, have no
  // frame count that can be trusted.
  d.knownLength = d.info.frames > 0 && d.info.frames < std::numeric_limits<sf_count_t>::max() / 4 &&
                  d.info.frames < 0x7FFF0000LL / d.info.channels;
}

AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::isStream() const { return impl_->stream; }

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
  if (d.feeder && d.feeder->sourceError())
    throw AudioFileError(std::string("cannot read after ") + std::to_string(d.done) +
                         " samples: " + std::strerror(d.feeder->sourceError()));
  const LogVerdict log = ReadLog(d.file, d.knownLength);
  long long declared = log.declared;
  if (declared < 0 && d.knownLength) declared = d.info.frames;
  if (log.truncated || (d.knownLength && d.done < d.info.frames)) {
    std::string what = "truncated: the audio data ends after " + std::to_string(d.done) + " samples";
    if (declared > d.done)
      what += " of the " + std::to_string(declared) + " its header declares (" +
              std::to_string(static_cast<int>(100.0 * static_cast<double>(d.done) / static_cast<double>(declared))) +
              "%)";
    else
      what += "; the rest is missing";
    throw AudioFileError(what);
  }
  return 0;
}

double AudioFileReader::progress() const {
  const Impl& d = *impl_;
  if (d.ended) return 1.0;
  if (!d.knownLength || d.info.frames <= 0) return 0.0;
  return std::min(1.0, static_cast<double>(d.done) / static_cast<double>(d.info.frames));
}

}  // namespace audio
