/*
 * Builds the 44 header bytes and turns samples into file bytes, low byte first whatever the host's
 * order.
 */
#include "player/wav_format.h"

#include <bit>
#include <cstring>

namespace quavrix {
namespace {

void put16(std::uint8_t* at, std::uint32_t value) {
  // The casts keep eight bits each, so bits of `value` above the low sixteen are dropped.
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  put16(at, value & 0xFFFF);
  put16(at + 2, value >> 16);
}

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> wavHeader(std::uint64_t samples, int rate) {
  std::array<std::uint8_t, kWavHeaderSize> header{};
  // Fits within the precondition: the largest count, 2147483629, gives 4294967258 bytes, and the
  // 36 added below still fit in 32 bits.
  const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
  const auto sampleRate = static_cast<std::uint32_t>(rate);
  std::uint8_t* p = header.data();
  std::memcpy(p, "RIFF", 4);
  // The RIFF size leaves out its own tag and size field, eight bytes: 3 samples give 6 + 44 - 8 =
  // 42.
  put32(p + 4, dataBytes + kWavHeaderSize - 8);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  put32(p + 16, 16);  // the format chunk's size
  put16(p + 20, 1);   // PCM
  put16(p + 22, 1);   // one channel
  put32(p + 24, sampleRate);
  put32(p + 28, sampleRate * 2);  // bytes a second
  put16(p + 32, 2);               // bytes a sample frame
  put16(p + 34, 16);              // bits a sample
  std::memcpy(p + 36, "data", 4);
  put32(p + 40, dataBytes);
  return header;
}

void wavSampleBytes(std::span<const std::int16_t> samples, std::span<std::uint8_t> bytes) {
  // Such a host already holds the samples in file order, so one copy does.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes.data(), samples.data(), samples.size_bytes());
  } else {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      put16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
    }
  }
}

}  // namespace quavrix
