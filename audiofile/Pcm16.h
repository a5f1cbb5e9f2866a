#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

// Interleaved 16-bit signed little-endian frames to mono samples, full
// scale +-1, the channels mixed: the raw form SDR programs and rtl_fm send.
inline void Pcm16ToMono(const unsigned char* bytes, std::size_t frames, int channels, float* out) {
  const float scale = 1.0f / (32768.0f * static_cast<float>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < channels; ++c, bytes += 2)
      sum += static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
    out[i] = static_cast<float>(sum) * scale;
  }
}

}  // namespace audio
