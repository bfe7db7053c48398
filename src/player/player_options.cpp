/*
 * Turns the command line into one PlayerOptions, or into one error message that points to --help.
 * A single pass over the words checks each value by itself and remembers the file, the mode, the
 * format and the quality. What depends on several options is settled after the pass, so their
 * order on the command line does not matter: first help and version, then the file against
 * --moment, and last the output format against the rate and quality.
 */
#include "player/player_options.h"

#include <algorithm>
#include <charconv>

namespace quavrix {
namespace {

// The --rate message and the usage text spell out these two limits by hand, so a change here needs
// the same change there.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;

// Reads a whole text as a decimal number of 0 or more. Nothing may follow the digits, so "48k"
// gives nothing, and neither does a number too large for int.
std::optional<int> parseNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars would take a minus sign. Refusing it here lets callers that allow 0 check the upper
  // limit only.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Returns the digits of a field of one or two digits.
std::optional<int> field(std::string_view text, std::size_t minDigits) {
  // With minDigits 1 both "7" and "07" pass; with 2 only "07" does.
  if (text.size() < minDigits || text.size() > 2) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return parseNumber(text);
}

std::string quoted(std::string_view text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

// Settles the output's format from -o, --format and --quality. Returns
// what is wrong with them, or "".
std::string checkOutput(PlayerOptions& options, std::optional<SoundFormat> format,
                        std::optional<int> quality) {
  // Without a render there is no sound file to shape, so both options are refused instead of being
  // silently dropped.
  if (options.action != PlayerAction::kRender) {
    if (format) return "--format goes with -o";
    if (quality) return "--quality goes with -o";
    return "";
  }
  // An explicit --format wins over the song file's extension: the output is then rendered as sound
  // under that name.
  if (!format && namesSongFile(options.output)) {
    if (!options.moment)
      return "-o " + quoted(options.output) + " writes the song file of a --moment";
    // The action changes from kRender here, which lets the caller write the song file before it
    // reads or renders any song.
    options.action = PlayerAction::kSongFile;
    return "";
  }
  // --format comes first, then the extension, then WAV.
  options.format = format.value_or(formatOfName(options.output).value_or(SoundFormat::kWav));
  const std::string word(formatWord(options.format));
  if (quality && !formatTakesQuality(options.format)) {
    return "--quality is for ogg, opus and mp3; " + word + " keeps every sample";
  }
  options.quality = quality;
  const std::span<const int> rates = formatRates(options.format);
  // An empty list means that the format sets no limit of its own beyond the range --rate has
  // already checked.
  if (!rates.empty() && std::find(rates.begin(), rates.end(), options.render.rate) == rates.end()) {
    std::string list;
    for (std::size_t i = 0; i < rates.size(); ++i) {
      // Three rates 1, 2 and 3 would read "1, 2 or 3", and two would read "1 or 2": the last one
      // is joined by "or", the ones between by a comma.
      list += i == 0 ? "" : i + 1 == rates.size() ? " or " : ", ";
      list += std::to_string(rates[i]);
    }
    return word + " takes the rates " + list + " Hz, not " + std::to_string(options.render.rate);
  }
  return "";
}

}  // namespace

// The ranges, defaults and keys are written out by hand, so this text must change together with
// the checks below and with commandForKey.
const char kPlayerUsage[] =
    "Usage: quavrix-play [options] FILE\n"
    "       quavrix-play [options] --moment HH:MM:SS.hh\n"
    "       quavrix-play --find-moment FILE\n"
    "Plays a ZZM song file as ZZT's engine plays it (FILE - reads standard input).\n"
    "\n"
    "  -s N             only song N\n"
    "  -o OUT           render to a file instead of playing (- for standard output);\n"
    "                   the extension picks the format (.wav, .flac, .ogg, .opus,\n"
    "                   .mp3; any other: WAV); .zzm: the song file of --moment\n"
    "  --format F       the format where the name does not say: wav (16-bit PCM,\n"
    "                   the samples as they are), flac (lossless, two fifths of\n"
    "                   the size: to keep), ogg (Vorbis), opus or mp3 (lossy, a\n"
    "                   tenth of the size or less: to share)\n"
    "  --quality Q      of ogg, opus and mp3: 0 to 10, 10 the best\n"
    "  --rate HZ        samples a second, 8000 to 192000 (default 48000)\n"
    "  --raw            the speaker's plain square wave, not band-limited\n"
    "  -D DEVICE        the ALSA sound device (default: the host's default)\n"
    "  --volume PERCENT the volume, 0 to 100 (default 100), played or rendered\n"
    "  --info           a table of the songs: notes, drums, rests, length, warnings\n"
    "  --events         the engine's sound bytes of each song as code:length pairs\n"
    "  --moment TIME    the song file that quavrix started at that time of day writes\n"
    "  --find-moment FILE  the times of day at which quavrix writes FILE\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Keys while playing:\n"
    "  Space            pause and resume\n"
    "  Left, Right      back and on 5 s (past the end: the next song)\n"
    "  Down, Up         back and on a minute\n"
    "  Home             the start of the song\n"
    "  n, Page Down     the next song\n"
    "  p, Page Up       the previous song (the start of this one after 2 s)\n"
    "  9 or -, 0 or +   volume down and up by 10 %\n"
    "  l                repeat: off, this song, all songs\n"
    "  q, Esc, Ctrl+C   quit\n"
    "\n"
    "Exit status: 0 done; 1 a file, song or sound device failed, or no moment\n"
    "writes the file; 2 a wrong command line (no file, two files, a bad value,\n"
    "options that exclude each other).\n";

// Splits at the first two colons and an optional dot, then checks each piece. "7:05:03.5" gives
// the pieces 7, 05, 03 and 5, and so 7 h, 5 min, 3 s and 50 hundredths. A third colon stays in the
// seconds, where field() refuses it.
std::optional<TimeOfDay> parseMoment(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view secondsText = text.substr(second + 1);
  std::string_view hundredthsText;
  // Tells "12:00:00", which is fine, from "12:00:00.", whose empty hundredths are refused.
  bool hasHundredths = false;
  if (const std::size_t dot = secondsText.find('.'); dot != std::string_view::npos) {
    hundredthsText = secondsText.substr(dot + 1);
    secondsText = secondsText.substr(0, dot);
    hasHundredths = true;
  }
  // Only the hours may have a single digit; minutes and seconds need two.
  const std::optional<int> hours = field(text.substr(0, first), 1);
  const std::optional<int> minutes = field(text.substr(first + 1, second - first - 1), 2);
  const std::optional<int> seconds = field(secondsText, 2);
  if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) {
    return std::nullopt;
  }
  int hundredths = 0;
  if (hasHundredths) {
    const std::optional<int> value = field(hundredthsText, 1);
    if (!value) return std::nullopt;
    // One digit is tenths.
    hundredths = hundredthsText.size() == 1 ? *value * 10 : *value;
  }
  return TimeOfDay{*hours, *minutes, *seconds, hundredths};
}

// The words are views, and the file and mode names below point into them until they are copied, so
// the caller's text must stay alive during the call.
PlayerOptionsResult parsePlayerOptions(std::span<const std::string_view> arguments) {
  PlayerOptionsResult result;
  PlayerOptions& options = result.options;
  // Returns a copy of the result with the error set. Its options may be half filled by then, so a
  // caller must look at the error first.
  const auto fail = [&](std::string message) {
    result.error = std::move(message) + " (see quavrix-play --help)";
    return result;
  };
  std::optional<std::string_view> file;
  std::optional<SoundFormat> format;  // --format
  std::optional<int> quality;         // --quality
  std::optional<PlayerAction> mode;   // -o, --info or --events
  std::string_view modeName;
  bool help = false, version = false, endOfOptions = false;
  const auto setMode = [&](PlayerAction action, std::string_view name) {
    // Repeating a mode is allowed, and with -o the later name wins. A different mode is refused
    // and modeName keeps the earlier one for the message: "--info --events" gives "--events cannot
    // go with --info".
    if (mode && *mode != action) return false;
    mode = action;
    modeName = name;
    return true;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view word = arguments[i];
    // A lone "-" is a file name here, for standard input, and so is an empty word. After "--" even
    // a word that starts with a dash is one.
    if (endOfOptions || word == "-" || word.empty() || word.front() != '-') {
      if (file) return fail("more than one file: " + quoted(*file) + " and " + quoted(word));
      file = word;
      continue;
    }
    if (word == "--") {
      endOfOptions = true;
      continue;
    }
    // The option's name and its value: "--rate=HZ", "--rate HZ", "-s3", "-s 3".
    std::string_view name = word;
    std::optional<std::string_view> value;
    if (word.starts_with("--")) {
      if (const std::size_t equals = word.find('='); equals != std::string_view::npos) {
        name = word.substr(0, equals);
        value = word.substr(equals + 1);
      }
    } else if (word.size() > 2) {
      // A short option takes the rest of its word as it is: "-s3" gives the value "3", but "-s=3"
      // gives "=3", which is no number.
      name = word.substr(0, 2);
      value = word.substr(2);
    }
    // The chain of value options below ends in a plain else for --moment, so a name added to this
    // list needs its own branch there, or its value is read as a time of day.
    const bool takesValue = name == "-s" || name == "-o" || name == "-D" || name == "--rate" ||
                            name == "--moment" || name == "--format" || name == "--quality" ||
                            name == "--volume" || name == "--find-moment";
    if (!takesValue) {
      if (value) {
        if (name.starts_with("--")) return fail("option " + quoted(name) + " takes no value");
        // A short option without a value ends up here when letters follow it, as in "-hx".
        return fail("unknown option " + quoted(word));
      }
      if (name == "--raw") {
        options.render.raw = true;
      } else if (name == "--info") {
        if (!setMode(PlayerAction::kInfo, name)) {
          return fail("--info cannot go with " + std::string(modeName));
        }
      } else if (name == "--events") {
        if (!setMode(PlayerAction::kEvents, name)) {
          return fail("--events cannot go with " + std::string(modeName));
        }
      } else if (name == "--help" || name == "-h") {
        help = true;
      } else if (name == "--version") {
        version = true;
      } else {
        return fail("unknown option " + quoted(word));
      }
      continue;
    }
    if (!value) {
      if (i + 1 == arguments.size()) return fail("option " + quoted(name) + " needs a value");
      // Takes the next word whatever it looks like, which is how "-o -" works, and moves i on so
      // that the loop does not read it again as a file or option.
      value = arguments[++i];
    }
    if (name == "-s") {
      const std::optional<int> song = parseNumber(*value);
      // Numbers start at 1 because a song of 0 in the options stands for all songs.
      if (!song || *song < 1) return fail("-s needs a song number from 1, not " + quoted(*value));
      options.song = *song;
    } else if (name == "-o") {
      if (value->empty()) return fail("-o needs a file name");
      if (!setMode(PlayerAction::kRender, name)) {
        return fail("-o cannot go with " + std::string(modeName));
      }
      options.output = std::string(*value);
    } else if (name == "-D") {
      if (value->empty()) return fail("-D needs a device name");
      options.device = std::string(*value);
    } else if (name == "--format") {
      format = formatOfWord(*value);
      if (!format) {
        return fail("--format needs wav, flac, ogg, opus or mp3, not " + quoted(*value));
      }
    } else if (name == "--quality") {
      quality = parseNumber(*value);
      if (!quality || *quality > kMaxQuality) {
        return fail("--quality needs a quality from 0 to 10, not " + quoted(*value));
      }
    } else if (name == "--rate") {
      const std::optional<int> rate = parseNumber(*value);
      if (!rate || *rate < kMinRate || *rate > kMaxRate) {
        return fail("--rate needs a rate from 8000 to 192000 Hz, not " + quoted(*value));
      }
      options.render.rate = *rate;
    } else if (name == "--volume") {
      const std::optional<int> volume = parseNumber(*value);
      if (!volume || *volume > 100) {
        return fail("--volume needs a percent from 0 to 100, not " + quoted(*value));
      }
      options.render.volume = *volume;
    } else if (name == "--find-moment") {
      if (!setMode(PlayerAction::kFindMoment, name)) {
        return fail("--find-moment cannot go with " + std::string(modeName));
      }
      // The value fills the same slot as a plain file name, so a second file is refused whether it
      // comes before or after this option.
      if (file) return fail("more than one file: " + quoted(*file) + " and " + quoted(*value));
      file = *value;
    } else {  // --moment
      options.moment = parseMoment(*value);
      if (!options.moment) {
        return fail("--moment needs a time of day HH:MM:SS.hh, not " + quoted(*value));
      }
    }
  }

  // Help and version come before the checks for a file, so they work alone. A bad word anywhere on
  // the line has already failed in the loop.
  if (help) {
    options.action = PlayerAction::kHelp;
    return result;
  }
  if (version) {
    options.action = PlayerAction::kVersion;
    return result;
  }
  // --moment is not a mode, so setMode cannot catch this pair. It is tested before the next check
  // because --find-moment also sets the file, and the message there would fit less well.
  if (options.moment && mode == PlayerAction::kFindMoment) {
    return fail("--find-moment cannot go with --moment");
  }
  if (options.moment && file) {
    return fail("--moment stands in place of a file; " + quoted(*file) + " is one too many");
  }
  if (!options.moment && !file) return fail("no file named");
  if (file) options.file = std::string(*file);
  // Must come before checkOutput, which reads the action and may change it. With no mode given,
  // the action keeps its initial value.
  if (mode) options.action = *mode;
  if (const std::string error = checkOutput(options, format, quality); !error.empty()) {
    return fail(error);
  }
  return result;
}

}  // namespace quavrix
