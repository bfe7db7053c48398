/*
 * Turns the bytes into songs in passes: split into numbered lines, search them for NUL, then walk
 * them with a pointer to the open song, which a song mark sets and any other ';' line clears. Song
 * titles are put aside and handed out once all songs exist. If no song mark was met, a second walk
 * gathers one song instead. Lines are views into the caller's bytes until a song copies them.
 */
#include "zzm/zzm_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "ascii.h"

namespace quavrix {
namespace {

struct Line {
  std::string_view text;
  int number = 0;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trimBlanks(std::string_view text) {
  text = skipBlanks(text);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes `word` (in any case) off the front of `text`; the word must end
// there, at a blank or at the end.
bool takeWord(std::string_view& text, std::string_view word) {
  if (text.size() < word.size() || !equalsIgnoringAsciiCase(text.substr(0, word.size()), word)) {
    return false;
  }
  const std::string_view rest = text.substr(word.size());
  // Keeps "SONG" from matching the front of "SONGS". A refusal leaves `text` as it was, so the
  // caller can try another word on it.
  if (!rest.empty() && !isBlank(rest.front())) return false;
  text = skipBlanks(rest);
  return true;
}

// Takes a song number (up to nine digits) off the front of `text`.
std::optional<int> takeNumber(std::string_view& text) {
  std::size_t digits = 0;
  int value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // Nine digits reach 999999999 at most, which fits a 32-bit int; a tenth digit refuses the
    // whole number.
    if (digits == 9) return std::nullopt;
    value = value * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::string_view rest = text.substr(digits);
  if (!rest.empty() && !isBlank(rest.front())) return std::nullopt;
  text = skipBlanks(rest);
  return value;
}

std::string titleText(std::string_view text) {
  std::string title(trimBlanks(text));
  std::replace(title.begin(), title.end(), '~', ' ');
  return title;
}

// What a line beginning with ';' marks.
struct Mark {
  enum class Kind { kComment, kSong, kSongTitle, kFileTitle } kind = Kind::kComment;
  int song = 0;
  std::string title;
};

Mark readMark(std::string_view comment) {
  // Drops the ';', so `comment` must not be empty.
  std::string_view text = skipBlanks(comment.substr(1));
  if (text.empty() || text.front() != '$') return {};
  text.remove_prefix(1);
  if (takeWord(text, "TITLE")) return {Mark::Kind::kFileTitle, 0, titleText(text)};
  if (!takeWord(text, "SONG")) return {};
  if (takeWord(text, "TITLE")) {
    const std::optional<int> number = takeNumber(text);
    if (!number) return {};
    return {Mark::Kind::kSongTitle, *number, titleText(text)};
  }
  const std::optional<int> number = takeNumber(text);
  // Text left after the number makes the line a plain comment: "; $SONG 1 extra" begins no song.
  if (!number || !text.empty()) return {};
  return {Mark::Kind::kSong, *number, {}};
}

// Splits `bytes` at CR LF, LF and CR; an unended last line counts.
std::vector<Line> splitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({bytes.substr(start), number});
      break;
    }
    lines.push_back({bytes.substr(start, end - start), number++});
    start = end + 1;
    // CR LF is one line end, while LF CR would be two. A line end at the very end of the bytes
    // adds no empty line, because the loop stops there.
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

void addLine(ZzmSong& song, const Line& line) {
  // Comments may stand before an unmarked song's first line, so its position comes from the line
  // itself.
  if (song.lines.empty()) song.firstLine = line.number;
  song.lines.emplace_back(line.text);
  song.lineNumbers.push_back(line.number);
}

}  // namespace

ZzmReadResult readZzm(std::string_view bytes) {
  ZzmReadResult result;
  if (bytes.size() > kMaxZzmFileSize) {
    result.error = "larger than 1 MiB, not a ZZM file";
    return result;
  }
  // A byte order mark that an editor put in front is no part of the first
  // line.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::vector<Line> lines = splitLines(bytes);
  for (const Line& line : lines) {
    // Looks through every line before any is interpreted, so a NUL in a comment or outside a song
    // also refuses the file.
    if (line.text.find('\0') != std::string_view::npos) {
      result.error = "a NUL byte, not a ZZM file";
      result.errorLine = line.number;
      return result;
    }
  }

  ZzmFile& file = result.file;
  struct Title {
    int song;
    std::string text;
  };
  std::vector<Title> titles;
  bool marked = false;
  ZzmSong* current = nullptr;
  for (const Line& line : lines) {
    if (!line.text.empty() && line.text.front() == ';') {
      // Closes the song before the kind of mark is known, so even a remark ends it.
      current = nullptr;
      Mark mark = readMark(line.text);
      switch (mark.kind) {
        case Mark::Kind::kComment:
          break;
        case Mark::Kind::kFileTitle:
          file.title = std::move(mark.title);
          break;
        case Mark::Kind::kSongTitle:
          titles.push_back({mark.song, std::move(mark.title)});
          break;
        case Mark::Kind::kSong:
          marked = true;
          // Growing the vector may move the songs, but `current` is replaced in the same step, so
          // no old pointer is used.
          current = &file.songs.emplace_back();
          current->number = mark.song;
          current->firstLine = line.number + 1;
          break;
      }
      continue;
    }
    if (current != nullptr) addLine(*current, line);
  }

  if (!marked) {
    ZzmSong song;
    song.number = 1;
    bool audible = false;
    for (const Line& line : lines) {
      if (!line.text.empty() && line.text.front() == ';') continue;
      addLine(song, line);
      // Blank lines are kept in the song but do not make one by themselves; a file of nothing else
      // ends in the error below.
      if (!trimBlanks(line.text).empty()) audible = true;
    }
    if (audible) file.songs.push_back(std::move(song));
  }
  if (file.songs.empty()) {
    result.error = "no song in it, not a ZZM file";
    return result;
  }
  // A title names its song wherever the mark stands; the last one holds.
  for (Title& title : titles) {
    for (ZzmSong& song : file.songs) {
      // Copies the text, since several songs may share a number. Titles are visited in file order,
      // so a later one overwrites an earlier one, and a number without a song changes nothing.
      if (song.number == title.song) song.title = title.text;
    }
  }
  return result;
}

}  // namespace quavrix
