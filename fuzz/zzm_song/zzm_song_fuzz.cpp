// Feeds arbitrary bytes to the ZZM reader, ZZT's notation and the song's
// sample stream, and checks what their rules imply: lines hold no line end
// or NUL and keep their file line numbers in order; a line gives at most
// 127 notes, each of a code the notation can make, in column order; a
// song's ticks are its notes' ticks and its stream's length their rounded
// samples; the samples stay within half of full scale; a stream seeked
// into the song gives the samples one rendered from the start gives; and
// noteAt names a note's own character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "player/song_analysis.h"
#include "player/speaker.h"
#include "player/zzt_notation.h"
#include "player/zzt_song_stream.h"
#include "zzm/zzm_reader.h"

namespace {

using quavrix::fuzzCheck;

bool validCode(int code) {
  if (code == 0) return true;
  if (code >= 240) return code <= 249 && code != 243;
  const int octave = code / 16;
  const int tone = code % 16;
  // Tones 0 to 12 of octaves 1 to 6, or a flat c: slot 15 of octaves 0 to 5.
  return (octave >= 1 && octave <= 6 && tone <= 12) || (tone == 15 && octave <= 5);
}

bool isNoteCharacter(char c) {
  return std::string_view("abcdefgABCDEFGxX012456789").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const quavrix::ZzmReadResult read = quavrix::readZzm(bytes);
  if (!read.ok()) {
    fuzzCheck(read.file.songs.empty() || bytes.find('\0') != std::string_view::npos ||
                  size > quavrix::kMaxZzmFileSize,
              "a refused file is refused for a reason");
    return 0;
  }
  fuzzCheck(bytes.find('\0') == std::string_view::npos, "a file with a NUL byte is refused");
  fuzzCheck(!read.file.songs.empty(), "a file that is read has a song");

  std::vector<int> all;
  for (std::size_t s = 0; s < read.file.songs.size(); ++s) {
    const quavrix::ZzmSong& song = read.file.songs[s];
    all.push_back(static_cast<int>(s));
    fuzzCheck(song.lineNumbers.size() == song.lines.size(), "every line has its number");
    std::uint64_t ticks = 0;
    int notes = 0;
    for (std::size_t i = 0; i < song.lines.size(); ++i) {
      const std::string& line = song.lines[i];
      fuzzCheck(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                "a line holds no line end and no NUL");
      fuzzCheck(line.empty() || line.front() != ';', "no comment is a line of a song");
      if (i > 0) fuzzCheck(song.lineNumbers[i] > song.lineNumbers[i - 1], "lines stay in order");
      const quavrix::PlayLine play = quavrix::parsePlayLine(line);
      fuzzCheck(play.notes.size() <= quavrix::kMaxNotesPerLine, "at most 127 notes a line");
      fuzzCheck(play.droppedNotes == 0 || play.notes.size() == quavrix::kMaxNotesPerLine,
                "notes are dropped only past 127");
      fuzzCheck(play.engineBytes() <= 255, "the engine's string holds 255 bytes");
      int column = -1;
      for (const quavrix::SoundNote& note : play.notes) {
        fuzzCheck(validCode(note.code), "a code the notation can make");
        fuzzCheck(note.column > column, "notes in column order");
        fuzzCheck(static_cast<std::size_t>(note.column) < line.size(), "a note within its line");
        fuzzCheck(isNoteCharacter(line[static_cast<std::size_t>(note.column)]),
                  "a note stands at its letter, x or digit");
        column = note.column;
        ticks += static_cast<std::uint64_t>(note.ticks());
        ++notes;
      }
    }
    const quavrix::SongAnalysis analysis = quavrix::analyzeSong(song);
    fuzzCheck(analysis.ticks == ticks, "a song lasts its notes' ticks");
    fuzzCheck(analysis.notes + analysis.drums + analysis.rests == notes, "every note counted");

    for (const bool raw : {false, true}) {
      quavrix::ZztSongStream stream(song, quavrix::RenderOptions{.rate = 8000, .raw = raw});
      fuzzCheck(stream.length() == quavrix::sampleAtTick(ticks, 8000),
                "the stream lasts the rounded samples of the song's ticks");
      std::int16_t samples[2048];
      const std::size_t count = stream.render(samples);
      fuzzCheck(count == std::min<std::uint64_t>(2048, stream.length()),
                "the stream fills what it is asked for until its end");
      for (std::size_t i = 0; i < count; ++i) {
        fuzzCheck(samples[i] >= -16384 && samples[i] <= 16384, "within half of full scale");
      }
      // A stream seeked into the song gives the same samples from there.
      quavrix::ZztSongStream seeked(song, quavrix::RenderOptions{.rate = 8000, .raw = raw});
      const std::size_t from = count / 3;
      seeked.seek(from);
      std::int16_t tail[2048];
      const std::size_t rest = seeked.render(std::span(tail, count - from));
      fuzzCheck(rest == count - from, "a seeked stream renders on from where it was set");
      fuzzCheck(std::equal(tail, tail + rest, samples + from),
                "a seeked stream gives the samples a stream from the start gives");
      // The first block ends a quarter of a second in; a seek into the
      // middle of a short song lands where the timer's state has come a
      // long way, and the song is short enough to render up to there.
      const std::uint64_t middle = stream.length() / 2;
      if (stream.length() > 0 && stream.length() <= (std::uint64_t{1} << 16)) {
        const std::size_t window = std::min<std::uint64_t>(2048, stream.length() - middle);
        std::vector<std::int16_t> start(middle + window);
        quavrix::ZztSongStream whole(song, quavrix::RenderOptions{.rate = 8000, .raw = raw});
        fuzzCheck(whole.render(start) == start.size(),
                  "the stream fills what it is asked for until its end");
        quavrix::ZztSongStream inside(song, quavrix::RenderOptions{.rate = 8000, .raw = raw});
        inside.seek(middle);
        std::int16_t there[2048];
        const std::size_t got = inside.render(std::span(there, window));
        fuzzCheck(got == window, "a seeked stream renders on from where it was set");
        fuzzCheck(std::equal(there, there + got, start.begin() + static_cast<long>(middle)),
                  "a stream seeked to the middle gives the samples a stream from the start gives");
      }
      for (const std::uint64_t at :
           {std::uint64_t{0}, std::uint64_t{count / 2}, stream.length() / 2, stream.length() - 1}) {
        if (stream.length() == 0) break;
        const quavrix::TextPosition position = stream.noteAt(at);
        fuzzCheck(position.line >= 0 && static_cast<std::size_t>(position.line) < song.lines.size(),
                  "a sample of the song sounds a note of one of its lines");
        const std::string& line = song.lines[static_cast<std::size_t>(position.line)];
        fuzzCheck(position.column >= 0 && static_cast<std::size_t>(position.column) < line.size() &&
                      isNoteCharacter(line[static_cast<std::size_t>(position.column)]),
                  "noteAt names a note's character");
      }
      fuzzCheck(stream.noteAt(stream.length()) == quavrix::TextPosition{}, "no note past the end");
    }
  }
  (void)quavrix::formatInfo(read.file, all);
  (void)quavrix::formatEvents(read.file, all);
  return 0;
}
