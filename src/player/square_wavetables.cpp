/*
 * Builds and caches single periods of a square wave limited to a given number of odd harmonics.
 * harmonicsFor() picks how many fit below half the sampling rate, and table() returns the period
 * for that number, computing it on first use. Tables are shared by all threads and kept until the
 * program ends, so callers may hold the pointers but must not free them.
 */
#include "player/square_wavetables.h"

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "player/speaker.h"

namespace quavrix {
namespace {

// In-place radix-2 inverse DFT (without the 1/N).
void inverseTransform(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  // Puts the input in bit-reversed order, with j counting up from its top bit: for 8 entries it
  // runs 4, 2, 6, 1, 5, 3, 7. Both this and the passes below need a power of two as the length.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t span = 2; span <= n; span <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(span);
    std::vector<std::complex<double>> twiddles(span / 2);
    for (std::size_t k = 0; k < span / 2; ++k) {
      twiddles[k] = std::polar(1.0, angle * static_cast<double>(k));
    }
    for (std::size_t start = 0; start < n; start += span) {
      for (std::size_t k = 0; k < span / 2; ++k) {
        const std::complex<double> a = x[start + k];
        const std::complex<double> b = x[start + k + span / 2] * twiddles[k];
        x[start + k] = a + b;
        x[start + k + span / 2] = a - b;
      }
    }
  }
}

std::unique_ptr<std::int16_t[]> makeTable(int harmonics) {
  // The square's series, 4A/pi * sin(k x) / k over the odd k, as the
  // spectrum of a real signal: one transform gives the period.
  constexpr std::size_t n = SquareWavetables::kSize;
  std::vector<std::complex<double>> spectrum(n);
  const double scale = 4.0 * kSpeakerAmplitude / std::numbers::pi / 2.0;
  for (int i = 0; i < harmonics; ++i) {
    const auto k = static_cast<std::size_t>(2 * i + 1);
    const double amplitude = scale / static_cast<double>(k);
    // These two entries are conjugates and add up to 2 * amplitude * sin, which is why the scale
    // is halved.
    spectrum[k] = {0, -amplitude};
    spectrum[n - k] = {0, amplitude};
  }
  inverseTransform(spectrum);
  auto table = std::make_unique<std::int16_t[]>(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The highest peak, with one harmonic, is 4 * 9000 / pi, about 11459, well within 16 bits.
    table[i] = static_cast<std::int16_t>(std::lround(spectrum[i].real()));
  }
  return table;
}

struct Cache {
  std::mutex mutex;
  std::array<std::atomic<const std::int16_t*>, SquareWavetables::kMaxHarmonics + 1> tables{};
  // Growing this vector moves the pointers, not the arrays, so published tables stay where they
  // are.
  std::vector<std::unique_ptr<std::int16_t[]>> owned;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

int SquareWavetables::harmonicsFor(double frequency, int rate) {
  if (frequency <= 0) return 0;
  // Odd harmonics k = 1, 3, ..., 2h - 1 below rate / 2.
  const double below = std::ceil((rate / 2.0 / frequency + 1) / 2) - 1;
  // At 48000 a pitch of 8000 gives 1, as its third harmonic falls exactly on half the rate and is
  // left out. Comparing as doubles first keeps a tiny frequency from overflowing the int.
  int count = below < kMaxHarmonics ? static_cast<int>(below) : kMaxHarmonics;
  if (count < 12) return count;
  // The steps: 12 * (13/12)^i, rounded down.
  int step = 12;
  // Finds the largest step not above the count, so 18 becomes 17: fewer distinct tables are made,
  // and no harmonic is added past the limit.
  for (double next = 12 * 13.0 / 12; static_cast<int>(next) <= count; next *= 13.0 / 12) {
    step = static_cast<int>(next);
  }
  return step;
}

const std::int16_t* SquareWavetables::table(int harmonics) {
  Cache& tables = cache();
  std::atomic<const std::int16_t*>& slot = tables.tables[static_cast<std::size_t>(harmonics)];
  // Takes no lock once the table exists; the acquire pairs with the release below, so its samples
  // are visible. The index must lie within 0 to kMaxHarmonics.
  if (const std::int16_t* made = slot.load(std::memory_order_acquire)) return made;
  const std::lock_guard<std::mutex> lock(tables.mutex);
  // Another thread may have made the table while this one waited for the lock.
  if (const std::int16_t* made = slot.load(std::memory_order_relaxed)) return made;
  tables.owned.push_back(makeTable(harmonics));
  slot.store(tables.owned.back().get(), std::memory_order_release);
  return tables.owned.back().get();
}

}  // namespace quavrix
