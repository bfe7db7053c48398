#include "player/band_limited_step.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quavrix {
namespace {

constexpr int kHalfWidth = BandLimitedStep::kHalfWidth;
constexpr int kTaps = BandLimitedStep::kTaps;
constexpr std::uint32_t kPhases = BandLimitedStep::kPhases;

// The Kaiser window's shape, with the step's sinc cut at half the rate:
// some 72 dB down from 0.6 of the rate on, and flat to within 10^-4 up to
// 0.4 of it, so that what folds back lands above 0.4 of the rate.
constexpr double kBeta = 7.0;

double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; term > 1e-17 * sum; ++k) {
    const double factor = x / (2.0 * k);
    term *= factor * factor;
    sum += term;
  }
  return sum;
}

// The impulse whose running sum is the step: a sinc cut at half the rate,
// windowed over kHalfWidth samples to each side.
double impulse(double x) {
  const double ratio = x / kHalfWidth;
  if (ratio <= -1 || ratio >= 1) return 0;
  const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  return sinc * besselI0(kBeta * std::sqrt(1 - ratio * ratio));
}

// phases[q].values[k]: the step at k - (kHalfWidth - 1) - q / kPhases
// samples from its edge; slopes the way to phase q + 1.
struct Table {
  std::array<BandLimitedStep::Phase, kPhases> phases;
};

Table makeTable() {
  // The step's running integral on a grid of kSteps points a phase, by
  // Simpson's rule, then scaled so that it ends at exactly 1.
  constexpr int kSteps = 4;
  constexpr int kPoints = kTaps * static_cast<int>(kPhases) * kSteps;
  constexpr double kWidth = 1.0 / (kPhases * kSteps);
  std::vector<double> integral(kPoints + 1, 0.0);
  for (int i = 0; i < kPoints; ++i) {
    const double x = -kHalfWidth + i * kWidth;
    integral[static_cast<std::size_t>(i) + 1] =
        integral[static_cast<std::size_t>(i)] +
        kWidth / 6 * (impulse(x) + 4 * impulse(x + kWidth / 2) + impulse(x + kWidth));
  }
  const double total = integral[kPoints];
  std::vector<std::array<float, kTaps>> values(kPhases + 1);
  for (std::uint32_t q = 0; q <= kPhases; ++q) {
    for (int k = 0; k < kTaps; ++k) {
      // x = k - (kHalfWidth - 1) - q / kPhases, as a point of the grid.
      const int point = (k + 1) * static_cast<int>(kPhases) * kSteps - static_cast<int>(q) * kSteps;
      const double step =
          point >= kPoints ? 1.0 : integral[static_cast<std::size_t>(point)] / total;
      values[q][static_cast<std::size_t>(k)] = static_cast<float>(step);
    }
  }
  Table table{};
  for (std::uint32_t q = 0; q < kPhases; ++q) {
    for (std::size_t k = 0; k < kTaps; ++k) {
      table.phases[q].values[k] = values[q][k];
      table.phases[q].slopes[k] = values[q + 1][k] - values[q][k];
    }
  }
  return table;
}

const Table& table() {
  static const Table made = makeTable();
  return made;
}

}  // namespace

void BandLimitedStep::add(std::span<float> samples, std::uint32_t phase, float height, int first) {
  constexpr int kFractionBits = 32 - kPhaseBits;
  const Table& steps = table();
  const std::uint32_t q = phase >> kFractionBits;
  const float fraction = static_cast<float>(phase & ((1u << kFractionBits) - 1)) *
                         (1.0f / static_cast<float>(1u << kFractionBits));
  const float* values = steps.phases[q].values;
  const float* slopes = steps.phases[q].slopes;
  float* out = samples.data();
#if defined(__x86_64__)
  static const bool wide = hasWide();
  if (first == 0 && wide) {
    addWide(out, steps.phases[q], fraction, height);
    return;
  }
#endif
#if defined(__SSE2__)
  if (first == 0) {
    const __m128 scale = _mm_set1_ps(height), part = _mm_set1_ps(fraction);
    for (std::size_t k = 0; k < kTaps; k += 4) {
      const __m128 step =
          _mm_add_ps(_mm_loadu_ps(values + k), _mm_mul_ps(part, _mm_loadu_ps(slopes + k)));
      _mm_storeu_ps(out + k, _mm_add_ps(_mm_loadu_ps(out + k), _mm_mul_ps(scale, step)));
    }
    return;
  }
#endif
  const auto skipped = static_cast<std::size_t>(first);
  for (std::size_t k = skipped; k < kTaps; ++k) {
    out[k - skipped] += height * (values[k] + fraction * slopes[k]);
  }
}

const BandLimitedStep::Phase* BandLimitedStep::phases() {
  return table().phases.data();
}

bool BandLimitedStep::hasWide() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void BandLimitedStep::addWide(float* samples, const Phase& phase,
                                                              float fraction, float height) {
  const __m256 scale = _mm256_set1_ps(height), part = _mm256_set1_ps(fraction);
  for (std::size_t k = 0; k < kTaps; k += 8) {
    const __m256 step = _mm256_add_ps(_mm256_loadu_ps(phase.values + k),
                                      _mm256_mul_ps(part, _mm256_loadu_ps(phase.slopes + k)));
    _mm256_storeu_ps(samples + k,
                     _mm256_add_ps(_mm256_loadu_ps(samples + k), _mm256_mul_ps(scale, step)));
  }
}
#else
void BandLimitedStep::addWide(float*, const Phase&, float, float) {}
#endif

}  // namespace quavrix
