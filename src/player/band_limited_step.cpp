#include "player/band_limited_step.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace quavrix {
namespace {

constexpr int kHalfWidth = BandLimitedStep::kHalfWidth;
constexpr int kTaps = BandLimitedStep::kTaps;
constexpr int kPhases = static_cast<int>(BandLimitedStep::kPhases);
constexpr int kLead = BandLimitedStep::kLead;
constexpr int kRow = BandLimitedStep::kRow;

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

std::vector<float> makeTable() {
  // The step's running integral on a grid of kSteps points a phase, by
  // Simpson's rule, kept at each phase (the grid's points would take some
  // 400 KiB for a moment), then scaled so that it ends at exactly 1.
  constexpr int kSteps = 16;
  constexpr int kPoints = kTaps * kPhases;
  constexpr double kWidth = 1.0 / (kPhases * kSteps);
  std::vector<double> integral(kPoints + 1, 0.0);
  double left = impulse(-kHalfWidth), sum = 0;
  for (int i = 0; i < kPoints * kSteps; ++i) {
    const double x = -kHalfWidth + i * kWidth;
    const double right = impulse(x + kWidth);
    sum += kWidth / 6 * (left + 4 * impulse(x + kWidth / 2) + right);
    left = right;
    if ((i + 1) % kSteps == 0) integral[static_cast<std::size_t>((i + 1) / kSteps)] = sum;
  }
  const double total = integral[kPoints];
  // Tap k = j - kLead at phase q stands at k - (kHalfWidth - 1) - q /
  // kPhases samples from the edge, point (k + 1) * kPhases - q of those
  // kept.
  const auto step = [&](int j, int q) {
    const int point = (j - kLead + 1) * kPhases - q;
    return point <= 0         ? 0.0
           : point >= kPoints ? 1.0
                              : integral[static_cast<std::size_t>(point)] / total;
  };
  std::vector<float> rows(static_cast<std::size_t>(kPhases) * 2 * kRow);
  for (int q = 0; q < kPhases; ++q) {
    float* values = rows.data() + static_cast<std::size_t>(q) * 2 * kRow;
    for (int j = 0; j < kRow; ++j) {
      values[j] = static_cast<float>(step(j, q));
      values[kRow + j] = static_cast<float>(step(j, q + 1)) - values[j];
    }
  }
  return rows;
}

}  // namespace

const float* BandLimitedStep::rows() {
  static const std::vector<float> made = makeTable();
  return made.data();
}

}  // namespace quavrix
