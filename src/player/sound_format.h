// The kinds of sound file the player renders to, how a name or a word picks
// one, and what each can take: its sampling rates and whether a quality
// applies.
#ifndef QUAVRIX_PLAYER_SOUND_FORMAT_H_
#define QUAVRIX_PLAYER_SOUND_FORMAT_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quavrix {

enum class SoundFormat {
  kWav,     // 16-bit PCM: the samples as they are
  kFlac,    // lossless: the same samples, about two fifths of the size
  kVorbis,  // Ogg Vorbis, lossy
  kOpus,    // Ogg Opus, lossy
  kMp3,     // MPEG Layer III, lossy
};

// The quality --quality sets, 0 to 10 (10 the best).
inline constexpr int kMaxQuality = 10;

// Returns the format a --format word names (wav, flac, ogg, opus, mp3), or
// nothing.
std::optional<SoundFormat> formatOfWord(std::string_view word);

// Returns the format that the extension of `name` names, in any case
// (.wav, .flac, .ogg, .opus, .mp3), or nothing.
std::optional<SoundFormat> formatOfName(std::string_view name);

// Returns the word of `format`, as --format takes it.
std::string_view formatWord(SoundFormat format);

// Returns the sampling rates `format` can take; empty when it takes every
// rate the player renders at.
std::span<const int> formatRates(SoundFormat format);

// Returns whether `format` takes a quality: the lossy ones do.
bool formatTakesQuality(SoundFormat format);

// Returns whether `name` ends in .zzm, in any case: a song file, not sound.
bool namesSongFile(std::string_view name);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SOUND_FORMAT_H_
