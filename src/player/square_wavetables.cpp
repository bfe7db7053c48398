#include "player/square_wavetables.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "player/speaker.h"

namespace quavrix {
namespace {

// In-place radix-2 inverse DFT of kSize points (without the 1/N).
void inverseTransform(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t span = 2; span <= n; span <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(span);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t start = 0; start < n; start += span) {
      std::complex<double> w(1, 0);
      for (std::size_t k = 0; k < span / 2; ++k) {
        const std::complex<double> a = x[start + k];
        const std::complex<double> b = x[start + k + span / 2] * w;
        x[start + k] = a + b;
        x[start + k + span / 2] = a - b;
        w *= step;
      }
    }
  }
}

}  // namespace

int SquareWavetables::harmonicsBelowNyquist(double frequency, int rate) {
  if (frequency <= 0) return 0;
  const double nyquist = rate / 2.0;
  int count = 0;
  while (count < kMaxHarmonics && (2 * count + 1) * frequency < nyquist) ++count;
  return count;
}

const std::int16_t* SquareWavetables::table(int harmonics) {
  const auto index = static_cast<std::size_t>(harmonics);
  if (tables_.size() <= index) tables_.resize(index + 1);
  std::unique_ptr<std::int16_t[]>& slot = tables_[index];
  if (slot) return slot.get();

  // The square's series: 4A/pi * sin(k x) / k over the odd k, as the
  // spectrum of a real signal, so that one transform gives the period.
  std::vector<std::complex<double>> spectrum(kSize);
  const double scale = 4.0 * kSpeakerAmplitude / std::numbers::pi / 2.0;
  for (int i = 0; i < harmonics; ++i) {
    const int k = 2 * i + 1;
    const double amplitude = scale / k;
    spectrum[static_cast<std::size_t>(k)] = {0, -amplitude};
    spectrum[kSize - static_cast<std::size_t>(k)] = {0, amplitude};
  }
  inverseTransform(spectrum);
  slot = std::make_unique<std::int16_t[]>(kSize + 1);
  for (std::size_t i = 0; i < kSize; ++i) {
    slot[i] = static_cast<std::int16_t>(std::lround(spectrum[i].real()));
  }
  slot[kSize] = slot[0];
  return slot.get();
}

}  // namespace quavrix
