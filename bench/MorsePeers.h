#pragma once

// The decoders the Morse evaluation harness sets beside ours: multimon-ng,
// a program run on each recording, and fldigi, a desktop program driven
// without a person: on a private X display (Xvfb), listening to the monitor
// of a null sink on a private PulseAudio, told what to do over its XML-RPC
// port, each recording played into its sink in real time by paplay.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morse_eval {

// multimon-ng's MORSE_CW text for a recording (fed 22050 Hz 16-bit raw
// samples made by sox), normalised by NormaliseMultimon; nothing when a
// program failed. Adds multimon-ng's CPU seconds, the resampling left out.
std::optional<std::string> DecodeMultimon(const std::vector<float>& samples, double rate,
                                          const std::filesystem::path& work, double& cpuSeconds);

// A recording for fldigi, and what it copied.
struct FldigiJob {
  std::vector<float> samples;
  double rate = 8000;
  double toneHz = 700;  // fldigi is put on the beacon's (first) tone
  std::optional<std::string> text;  // normalised by NormaliseMultimon; nothing when playing or asking failed
};

// A few fldigi instances, each with its own settings folder, XML-RPC port
// and null sink, so recordings play side by side.
class FldigiPool {
 public:
  FldigiPool(const std::filesystem::path& work, int instances);
  ~FldigiPool();
  FldigiPool(const FldigiPool&) = delete;
  FldigiPool& operator=(const FldigiPool&) = delete;

  // Empty when every instance answers; else what stopped it.
  const std::string& error() const { return error_; }
  // Plays each job to the next free instance and fills its text; reports
  // progress on standard error.
  void decode(std::vector<FldigiJob>& jobs);

 private:
  std::optional<std::string> decodeOne(int instance, const FldigiJob& job);
  void stop();

  std::filesystem::path work_;
  std::string error_;
  pid_t xvfb_ = -1;
  std::vector<pid_t> fldigis_;
  std::vector<int> ports_;
  bool pulseStarted_ = false;
};

}  // namespace morse_eval
