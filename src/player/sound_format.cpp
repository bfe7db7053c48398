/*
 * Maps sound formats to and from their words and file extensions, and tells which rates and
 * options each takes. One table serves all three lookups, so a new format needs a row there as
 * well as a look at the rate and quality rules. Words must match exactly, while extensions match
 * in any ASCII case.
 */
#include "player/sound_format.h"

#include <array>

#include "ascii.h"

namespace quavrix {
namespace {

struct FormatName {
  SoundFormat format;
  std::string_view word;
  std::string_view extension;
};

constexpr std::array<FormatName, 5> kNames = {{
    {SoundFormat::kWav, "wav", ".wav"},
    {SoundFormat::kFlac, "flac", ".flac"},
    {SoundFormat::kVorbis, "ogg", ".ogg"},
    {SoundFormat::kOpus, "opus", ".opus"},
    {SoundFormat::kMp3, "mp3", ".mp3"},
}};

// The rates Opus codes at, and those of MPEG-1, 2 and 2.5.
constexpr int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

bool endsWithInAnyCase(std::string_view name, std::string_view ending) {
  // The size test must come first: for a name shorter than the ending the subtraction would wrap,
  // and substr() would throw.
  return name.size() >= ending.size() &&
         equalsIgnoringAsciiCase(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

std::optional<SoundFormat> formatOfWord(std::string_view word) {
  for (const FormatName& name : kNames) {
    if (name.word == word) return name.format;
  }
  return std::nullopt;
}

std::optional<SoundFormat> formatOfName(std::string_view name) {
  for (const FormatName& entry : kNames) {
    if (endsWithInAnyCase(name, entry.extension)) return entry.format;
  }
  return std::nullopt;
}

std::string_view formatWord(SoundFormat format) {
  for (const FormatName& name : kNames) {
    if (name.format == format) return name.word;
  }
  // Reached only for a value that has no row in the table.
  return "wav";
}

std::span<const int> formatRates(SoundFormat format) {
  if (format == SoundFormat::kOpus) return kOpusRates;
  if (format == SoundFormat::kMp3) return kMp3Rates;
  return {};
}

bool formatTakesQuality(SoundFormat format) {
  return format != SoundFormat::kWav && format != SoundFormat::kFlac;
}

bool namesSongFile(std::string_view name) {
  return endsWithInAnyCase(name, ".zzm");
}

}  // namespace quavrix
