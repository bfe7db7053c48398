// The RIFF WAVE layout the player writes: PCM, 16-bit, mono.
#ifndef QUAVRIX_PLAYER_WAV_FORMAT_H_
#define QUAVRIX_PLAYER_WAV_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quavrix {

inline constexpr std::size_t kWavHeaderSize = 44;
// The most samples a WAV file's 32-bit sizes can count.
inline constexpr std::uint64_t kMaxWavSamples = (0xFFFFFFFFull - (kWavHeaderSize - 8)) / 2;

// Returns the header of a file of `samples` samples at `rate`.
// REQUIRES: samples <= kMaxWavSamples.
std::array<std::uint8_t, kWavHeaderSize> wavHeader(std::uint64_t samples, int rate);

// Stores `samples` as little-endian bytes at `bytes`.
// REQUIRES: bytes.size() == 2 * samples.size().
void wavSampleBytes(std::span<const std::int16_t> samples, std::span<std::uint8_t> bytes);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_WAV_FORMAT_H_
