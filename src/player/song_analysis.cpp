/*
 * Parses each line of a song, tallies its notes, and turns what the engine would lose into warning
 * sentences; two formatters lay results out as text. The info table runs the analysis on each
 * chosen song and gathers its rows and warnings before padding anything, because a column's width
 * depends on all the rows. The events listing goes straight from the parser to text without the
 * analysis. No state outlives a call.
 */
#include "player/song_analysis.h"

#include <algorithm>
#include <map>
#include <utility>

#include "player/speaker.h"
#include "player/zzt_notation.h"

namespace quavrix {
namespace {

// The most places a warning lists before it counts the rest.
constexpr std::size_t kMaxListed = 4;

// Without a stored number for the line, counts on from firstLine, which fits a song whose lines
// follow one another in the file without gaps.
int fileLine(const ZzmSong& song, std::size_t index) {
  if (index < song.lineNumbers.size()) return song.lineNumbers[index];
  return song.firstLine + static_cast<int>(index);
}

// Returns `items` joined by ", ", the ones past kMaxListed counted.
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < kMaxListed; ++i) {
    if (i > 0) text += ", ";
    text += items[i];
  }
  // Six items give the first four and " and 2 more"; exactly four give no tail.
  if (items.size() > kMaxListed) {
    text += " and " + std::to_string(items.size() - kMaxListed) + " more";
  }
  return text;
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

SongAnalysis analyzeSong(const ZzmSong& song) {
  SongAnalysis analysis;
  std::vector<std::string> dropped;
  std::size_t droppedNotes = 0;
  // The 256-tick notes of each line, by the triplet sign they follow.
  std::vector<std::string> longNotes;
  std::size_t longNoteCount = 0;
  std::vector<std::string> lostLines;
  std::vector<std::string> cutLines;
  // What the object's sound queue holds in its first cycle; -1 while idle.
  int queued = -1;

  for (std::size_t i = 0; i < song.lines.size(); ++i) {
    const PlayLine line = parsePlayLine(song.lines[i]);
    const int lineNumber = fileLine(song, i);
    // Keyed by the triplet sign's column, so the places come out in column order, with the
    // negative key of notes that have no sign to point at ahead of them.
    std::map<int, int> longByTriplet;
    for (const SoundNote& note : line.notes) {
      if (note.isRest()) {
        ++analysis.rests;
      } else if (note.isDrum()) {
        ++analysis.drums;
      } else {
        ++analysis.notes;
      }
      analysis.ticks += static_cast<std::uint64_t>(note.ticks());
      // Strictly greater, so the first of several equally long notes keeps its place. Rests and
      // drums compete here too.
      if (note.ticks() > analysis.longestTicks) {
        analysis.longestTicks = note.ticks();
        analysis.longestLine = lineNumber;
        analysis.longestColumn = note.column + 1;
      }
      // A length byte of 0 lasts 256 ticks: "3c" divides the starting length 1 by 3 and gets 0.
      if (note.length == 0) ++longByTriplet[note.tripletColumn];
    }
    for (const auto& [triplet, count] : longByTriplet) {
      longNoteCount += static_cast<std::size_t>(count);
      std::string place = std::to_string(count) + " on line " + std::to_string(lineNumber);
      if (triplet >= 0) {
        place += " after the 3 at column " + std::to_string(triplet + 1);
      } else {
        place += " whose length overflowed";
      }
      longNotes.push_back(std::move(place));
    }
    // One entry per line, while droppedNotes adds up single notes: the count that opens the
    // warning is of notes, but a closing "and N more" is of lines.
    if (line.droppedNotes > 0) {
      droppedNotes += static_cast<std::size_t>(line.droppedNotes);
      dropped.push_back(std::to_string(line.droppedNotes) + " on line " +
                        std::to_string(lineNumber) + " from column " +
                        std::to_string(line.droppedColumn + 1));
    }
    if (line.cut) cutLines.push_back(std::to_string(lineNumber));
    // In the object's first cycle (its first kCommandsPerCycle commands,
    // each line a #play), the engine queues a line that gives sound bytes
    // in place of an idle queue, and appends it to what is queued only
    // while the two stay under 255 bytes; a line without sound bytes
    // queues nothing.
    const int bytes = line.engineBytes();
    // Skips the queue step alone, the last of the loop: the counts and the other warnings above
    // take in lines of later cycles as well.
    if (i >= static_cast<std::size_t>(kCommandsPerCycle) || bytes == 0) continue;
    if (queued < 0) {
      queued = bytes;
    } else if (queued + bytes < 255) {
      // A lost line leaves `queued` as it was, so a shorter one after it can still fit. With 2
      // bytes queued, a line of 254 makes 256 and is lost, and the next line of 2 brings the queue
      // to 4.
      queued += bytes;
    } else {
      lostLines.push_back(std::to_string(lineNumber));
    }
  }

  // The warnings keep this order whatever lines caused them, and the tests compare the whole list,
  // so a new kind of warning has to be placed with care.
  if (droppedNotes > 0) {
    analysis.warnings.push_back(plural(droppedNotes, "note", "notes") +
                                " past the 127 a line holds dropped: " + listed(dropped));
  }
  if (longNoteCount > 0) {
    analysis.warnings.push_back(plural(longNoteCount, "note lasts", "notes last") +
                                " 256 ticks: " + listed(longNotes));
  }
  if (!cutLines.empty()) {
    analysis.warnings.push_back(std::string(cutLines.size() == 1 ? "line " : "lines ") +
                                listed(cutLines) + (cutLines.size() == 1 ? " is" : " are") +
                                " cut after the " + std::to_string(kMaxLineCharacters) +
                                " characters the engine reads");
  }
  if (!lostLines.empty()) {
    analysis.warnings.push_back("an object that plays the lines in one cycle loses " +
                                std::string(lostLines.size() == 1 ? "line " : "lines ") +
                                listed(lostLines) + " (its queue holds under 255 bytes)");
  }
  // Index 33 is the first line past the cycle. With 34 lines it is also the last one, so `first`
  // equals `last` and the singular wording is used.
  if (song.lines.size() > static_cast<std::size_t>(kCommandsPerCycle)) {
    const std::string first =
        std::to_string(fileLine(song, static_cast<std::size_t>(kCommandsPerCycle)));
    const std::string last = std::to_string(fileLine(song, song.lines.size() - 1));
    analysis.warnings.push_back(
        "an object runs at most " + std::to_string(kCommandsPerCycle) + " commands a cycle: " +
        (first == last ? "line " + first + " starts in a later cycle"
                       : "lines " + first + " to " + last + " start in later cycles") +
        ", whose timing depends on the object's cycle and the game's speed");
  }
  return analysis;
}

std::string formatSeconds(std::uint64_t ticks) {
  // At 1000 samples a second a sample number is a count of milliseconds: 256 ticks give 14061,
  // shown as "14.061".
  const std::uint64_t milliseconds = sampleAtTick(ticks, 1000);
  std::string fraction = std::to_string(milliseconds % 1000);
  // Without the leading zeros the 55 milliseconds of one tick would read "0.55" instead of
  // "0.055". The remainder has at most three digits, so the subtraction cannot wrap.
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string formatInfo(const ZzmFile& file, std::span<const int> songs) {
  std::vector<std::vector<std::string>> rows = {
      {"song", "title", "notes", "drums", "rests", "ticks", "seconds", "longest note", "warnings"}};
  // Each warning on a line of its own below the table.
  std::string warnings;
  for (const int index : songs) {
    // `songs` holds positions in file.songs, not the numbers the songs carry, and each must lie
    // within it.
    const ZzmSong& song = file.songs[static_cast<std::size_t>(index)];
    const SongAnalysis analysis = analyzeSong(song);
    std::string longest = "-";
    if (analysis.longestTicks > 0) {
      longest = plural(static_cast<std::size_t>(analysis.longestTicks), "tick", "ticks") +
                " at line " + std::to_string(analysis.longestLine) + " column " +
                std::to_string(analysis.longestColumn);
    }
    for (const std::string& warning : analysis.warnings) {
      warnings += "song " + std::to_string(song.number) + ": " + warning + "\n";
    }
    // The cells follow the header's order and must match it in number, since the passes below
    // index each row up to the header's size.
    rows.push_back({std::to_string(song.number), song.title.empty() ? "-" : song.title,
                    std::to_string(analysis.notes), std::to_string(analysis.drums),
                    std::to_string(analysis.rests), std::to_string(analysis.ticks),
                    formatSeconds(analysis.ticks), longest,
                    analysis.warnings.empty() ? "-" : std::to_string(analysis.warnings.size())});
  }
  // Numbers stand right in their columns, words left; the last column,
  // the number of warnings, is not padded.
  const std::size_t columns = rows.front().size();
  std::vector<std::size_t> widths(columns, 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  // Column 0 is the song's number, and 2 to 6 run from notes to seconds.
  const auto rightAligned = [](std::size_t c) { return c == 0 || (c >= 2 && c <= 6); };
  std::string text;
  if (!file.title.empty()) text += "title: " + file.title + "\n";
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) line += "  ";
      // Cannot wrap: the width is the largest size in the column, this row's included.
      const std::size_t pad = widths[c] - row[c].size();
      if (rightAligned(c)) line.append(pad, ' ');
      line += row[c];
      if (!rightAligned(c) && c + 1 < columns) line.append(pad, ' ');
    }
    text += line + "\n";
  }
  return text + warnings;
}

std::string formatEvents(const ZzmFile& file, std::span<const int> songs) {
  std::string text;
  for (const int index : songs) {
    const ZzmSong& song = file.songs[static_cast<std::size_t>(index)];
    // Written before any note is looked at, so a song without notes still gets its "song N:" line.
    text += "song " + std::to_string(song.number) + ":";
    for (const std::string& line : song.lines) {
      for (const SoundNote& note : parsePlayLine(line).notes) {
        text += ' ';
        text += std::to_string(note.code);
        text += ':';
        // The raw length byte, not the ticks: a note of 256 ticks is listed with length 0, as in
        // "35:0".
        text += std::to_string(note.length);
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace quavrix
