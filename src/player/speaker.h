// The PC speaker as ZZT's engine drives it: the pitch of each tone, the 1 ms
// steps of each drum, the timer's tick and clock, and the wave's height.
#ifndef QUAVRIX_PLAYER_SPEAKER_H_
#define QUAVRIX_PLAYER_SPEAKER_H_

#include <cstdint>
#include <span>

namespace quavrix {

// The PC's timer runs at 105/88 MHz (about 1,193,181.8 Hz); the engine's
// tick is 65,536 of its counts. Kept as the fraction, so that a tick's
// length in samples is exact.
inline constexpr std::uint64_t kTimerHertzTimes88 = 105'000'000;
inline constexpr std::uint64_t kTimerHertzDivisor = 88;
inline constexpr std::uint64_t kCountsPerTick = 65536;

// The speaker's time is counted in units of 1/13,125,000 s, an eleventh of
// the timer's clock: a clock, a tick and a millisecond are then all whole
// numbers of units, and no edge drifts however long a song lasts.
inline constexpr std::uint64_t kUnitsPerSecond = 13'125'000;
inline constexpr std::uint64_t kUnitsPerClock = 11;
inline constexpr std::uint64_t kUnitsPerTick = kCountsPerTick * kUnitsPerClock;
inline constexpr std::uint64_t kUnitsPerMillisecond = kUnitsPerSecond / 1000;
static_assert(kUnitsPerSecond * kTimerHertzDivisor == kTimerHertzTimes88 * kUnitsPerClock);

// The wave swings between +kSpeakerAmplitude and -kSpeakerAmplitude, and
// rests at 0 while the speaker is off. Band-limited, a signal within that
// height peaks at most 1.81 times as high (the integral of the step
// kernel's magnitude), which keeps it below half of full scale.
inline constexpr int kSpeakerAmplitude = 9000;

// Returns the engine's frequency (Hz) of tone `code` (octave * 16 + tone),
// 0 for the slots that play silence (tones 12 to 15, codes outside the
// octaves 1 to 6).
int toneHertz(int code);

// Returns the count the timer is given for `hertz`, as Turbo Pascal's
// Sound computes it: 1,193,181 div hertz; 0 (the speaker left as it is)
// for 18 Hz and below, whose count would not fit the timer.
std::uint32_t timerCount(int hertz);

// Returns the frequencies of drum `drum`'s 1 ms steps; none for 3 and
// anything past 9.
std::span<const std::uint16_t> drumSteps(int drum);

// Returns the sample at which tick `tick` begins at `rate`: round(t * rate)
// for t the tick's time in seconds, exactly.
std::uint64_t sampleAtTick(std::uint64_t tick, int rate);

// Returns the seconds that `ticks` ticks last.
double secondsOfTicks(std::uint64_t ticks);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SPEAKER_H_
