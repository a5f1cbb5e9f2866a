// Hands arbitrary bytes to the audio file reader, as a regular file and as
// a pipe (the two ways it reads), and checks what its users rely on: it
// never crashes, hangs or throws anything but AudioFileError, an opened
// input has a usable rate and channel count, reads stay within what was
// asked, and progress runs from 0 to 1.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audiofile/AudioFileReader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Enough to pass through every decoder's frames; a small input that
// decodes to much more (a FLAC of constant blocks) stops here.
constexpr std::size_t kMaxSamples = 1 << 21;

void ReadAll(const std::string& path) {
  try {
    audio::AudioFileReader reader(path);
    Check(reader.sampleRate() >= audio::AudioFileReader::kMinRate &&
          reader.sampleRate() <= audio::AudioFileReader::kMaxRate);
    Check(reader.channels() >= 1);
    Check(reader.frames() == -1 || reader.frames() > 0);
    Check(!reader.formatName().empty());
    std::vector<float> block(1000);
    std::size_t total = 0;
    double progress = 0.0;
    while (total < kMaxSamples) {
      const std::size_t got = reader.read(block.data(), 333 + total % 500);
      Check(got <= 333 + total % 500);
      if (got == 0) break;
      total += got;
      const double now = reader.progress();
      Check(now >= progress && now <= 1.0);
      progress = now;
    }
    if (total < kMaxSamples) Check(reader.progress() == 1.0);
  } catch (const audio::AudioFileError&) {
    // What the user is told; any other exception fails the run.
  }
}

}  // namespace

// libsndfile's Ogg reader leaves libvorbis's header state behind on some
// broken streams: not this program's memory, and nothing it can free.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\nleak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the route; the rest is the file.
  const bool asPipe = data[0] & 1;
  ++data;
  --size;
  if (asPipe) {
    // Small enough to sit in the pipe whole, so no writer thread is needed.
    if (size > 60000) return 0;
    int ends[2];
    Check(::pipe(ends) == 0);
    Check(::write(ends[1], data, size) == static_cast<ssize_t>(size) || size == 0);
    ::close(ends[1]);
    ReadAll("/proc/self/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);
  } else {
    const int fd = ::memfd_create("fuzz-audio", MFD_CLOEXEC);
    Check(fd >= 0);
    Check(::write(fd, data, size) == static_cast<ssize_t>(size));
    ReadAll("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
  }
  return 0;
}
