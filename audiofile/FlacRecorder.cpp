/*
 * Records mono 16-bit FLAC through libsndfile. Opening a file closes any recording already open.
 * Each write adds frames, pushes them to disk after every five seconds' worth, and closes the file
 * on failure. seconds() reports the length of the last recording even after it is closed.
 */
#include "audiofile/FlacRecorder.h"

#include <sndfile.h>

namespace audio {

// Keeps the libsndfile handle out of the header.
struct FlacRecorder::File {
  SNDFILE* handle = nullptr;
};

namespace {
// How often the written frames are pushed to the disk.
constexpr int kSyncSeconds = 5;
}  // namespace

FlacRecorder::FlacRecorder() = default;

FlacRecorder::~FlacRecorder() { close(); }

bool FlacRecorder::open(const std::string& path, int sampleRate, std::string* error) {
  // Ensures at most one handle is open at a time.
  close();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
  if (handle == nullptr) {
    if (error != nullptr) *error = sf_strerror(nullptr);
    return false;
  }
  // Louder input is clipped rather than wrapped round.
  sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  file_ = std::make_unique<File>();
  file_->handle = handle;
  path_ = path;
  sampleRate_ = sampleRate;
  written_ = 0;
  sinceSync_ = 0;
  return true;
}

bool FlacRecorder::isOpen() const { return file_ != nullptr; }

bool FlacRecorder::write(const float* samples, std::size_t count, std::string* error) {
  if (!file_) return false;
  const auto frames = static_cast<sf_count_t>(count);
  if (sf_writef_float(file_->handle, samples, frames) != frames) {
    if (error != nullptr) *error = sf_strerror(file_->handle);
    // After a failed write the recorder is closed, and later writes return false without setting
    // an error.
    close();
    return false;
  }
  written_ += frames;
  sinceSync_ += frames;
  // At 48000 Hz a sync comes after 240000 frames, and the count restarts at zero.
  if (sinceSync_ >= static_cast<long long>(kSyncSeconds) * sampleRate_) {
    sf_write_sync(file_->handle);
    sinceSync_ = 0;
  }
  return true;
}

void FlacRecorder::close() {
  if (!file_) return;
  sf_close(file_->handle);
  file_.reset();
}

double FlacRecorder::seconds() const { return sampleRate_ > 0 ? static_cast<double>(written_) / sampleRate_ : 0.0; }

}  // namespace audio
