// The PC speaker as ZZT's engine drives it: the pitch of each tone, the 1 ms
// steps of each drum, the timer's tick, and the square wave's height.
#ifndef QUAVRIX_PLAYER_SPEAKER_H_
#define QUAVRIX_PLAYER_SPEAKER_H_

#include <cstdint>
#include <span>

namespace quavrix {

// The PC's timer runs at 105/88 MHz; the engine's tick is 65,536 of its
// counts. In tenths of a hertz, so that the tick stays an exact fraction.
inline constexpr std::uint64_t kTimerTenthsOfHertz = 11931818;
inline constexpr std::uint64_t kCountsPerTick = 65536;

// The square wave swings between +kSpeakerAmplitude and -kSpeakerAmplitude:
// band-limited, its peak stays below half of full scale.
inline constexpr int kSpeakerAmplitude = 12288;

// Returns the engine's frequency (Hz) of tone `code` (octave * 16 + tone),
// 0 for the slots that play silence (tones 12 to 15, codes outside the
// octaves 1 to 6).
int toneHertz(int code);

// Returns the frequency the speaker sounds when asked for `hertz`: the
// timer counts 1,193,181 div hertz between two edges of a cycle. 0 for 0.
double speakerFrequency(int hertz);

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
