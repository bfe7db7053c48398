/*
 * Stores what was written as a queue of entries packed in one byte buffer, and writes them again
 * on a resized screen. The add functions describe each piece in a header and pass it to add(),
 * which makes room, appends it and then drops old entries that can no longer be seen. begin_ and
 * end_ bound the live bytes, while entries_ and rows_ must change with each entry added or
 * dropped. replayOn() walks the same headers in order and repeats each entry by the kind of
 * writing that made it.
 */
#include "console/screen_transcript.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/line_echo.h"

namespace quavrix {
namespace {

// One byte each for the kind and the column flag, then four 16-bit fields: 2 + 8 = 10. add() and
// headerAt() must agree on these offsets.
constexpr std::size_t kHeaderBytes = 10;

void put16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

std::uint16_t get16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Values too large stay at 65535 instead of wrapping round: 70000 would otherwise become 4464.
// Lengths are never cut by this, since add() keeps at most 65526 bytes.
std::uint16_t clamp16(std::size_t value) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(value, 0xFFFF));
}

}  // namespace

ScreenTranscript::ScreenTranscript(int maxRows)
    : maxRows_(maxRows), bytes_(new unsigned char[kCapacity]) {}

void ScreenTranscript::clear() {
  begin_ = end_ = entries_ = 0;
  rows_ = 0;
}

// Counts one row, for the line break. Longer text may wrap over more rows, but how many depends on
// the width, and the count has to hold at any width.
void ScreenTranscript::addLine(std::string_view text) {
  add({Kind::kLine, true, 1, 0, 0, 0}, text);
}

void ScreenTranscript::addOutput(std::string_view bytes) {
  // Kept without its bells, which would otherwise pile up entries that
  // change nothing.
  std::size_t kept = 0;
  std::size_t lineFeeds = 0;
  // Starts false because the column before these bytes is unknown. A carriage return sets it and
  // line feeds keep it: "ab\r\n" ends in column 1, "ab\n" may not.
  bool inColumnOne = false;
  std::array<char, 256> chunk;
  // Stores the chunk as one entry. Only the last may claim to end in column 1; a claim missed when
  // the bytes exactly fill a chunk merely delays forgetting. Bytes that were all bells leave no
  // entry.
  const auto flush = [&](bool last) {
    if (kept == 0) return;
    const bool columnOne = last && inColumnOne;
    add({Kind::kOutput, columnOne, clamp16(lineFeeds), 0, 0, 0},
        std::string_view(chunk.data(), kept));
    kept = 0;
    lineFeeds = 0;
  };
  for (const char c : bytes) {
    if (c == '\a') continue;
    if (c == '\r') {
      inColumnOne = true;
    } else if (c == '\n') {
      ++lineFeeds;  // keeps the column
    } else {
      inColumnOne = false;
    }
    chunk[kept++] = c;
    if (kept == chunk.size()) flush(false);
  }
  flush(true);
}

void ScreenTranscript::addReply(std::string_view line, std::size_t extent, std::size_t position) {
  add({Kind::kReply, true, 1, 0, clamp16(extent), clamp16(position)}, line);
}

void ScreenTranscript::addBrokenReply(std::string_view line, std::size_t extent) {
  // No line break followed, so it surely moves down no row and the next entry need not start in
  // column 1.
  add({Kind::kBrokenReply, false, 0, 0, clamp16(extent), 0}, line);
}

void ScreenTranscript::add(Header header, std::string_view bytes) {
  // Only the end of an entry larger than the whole store is kept.
  if (bytes.size() > kCapacity - kHeaderBytes)
    bytes = bytes.substr(bytes.size() - (kCapacity - kHeaderBytes));
  header.length = clamp16(bytes.size());
  const std::size_t need = kHeaderBytes + bytes.size();
  // Space before begin_ is reclaimed first; only when there is none does the oldest entry go,
  // which opens such space for the next turn. This ends because an empty store has room for any
  // entry as cut above.
  while (kCapacity - end_ < need) {
    if (begin_ > 0) {
      std::memmove(bytes_.get(), bytes_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    } else {
      dropFirst();
    }
  }
  unsigned char* at = bytes_.get() + end_;
  at[0] = static_cast<unsigned char>(header.kind);
  at[1] = header.endsInColumnOne ? 1 : 0;
  put16(at + 2, header.rows);
  put16(at + 4, header.length);
  put16(at + 6, header.extent);
  put16(at + 8, header.position);
  std::memcpy(at + kHeaderBytes, bytes.data(), bytes.size());
  end_ += need;
  ++entries_;
  rows_ += header.rows;
  forgetWhatNoScreenShows();
}

void ScreenTranscript::forgetWhatNoScreenShows() {
  // Entries followed by maxRows_ - 1 rows have scrolled off every screen of
  // up to maxRows_ rows, whatever its width. They are forgotten up to one
  // after which the next entry surely starts in column 1, so that a replay
  // from row 1 of a cleared screen lays out the rest as before.
  for (;;) {
    // Each pass drops entries up to the first fitting one, then looks again. With maxRows_ 5 and
    // one-row lines, the fifth line leaves 5 - 1 = 4 rows after the first, so that one goes; the
    // next would leave 3, so four stay. The newest entry is never dropped here.
    long rowsBefore = 0;
    std::size_t count = 0;
    bool found = false;
    for (std::size_t offset = begin_; count + 1 < entries_;) {
      const Header header = headerAt(offset);
      offset += kHeaderBytes + header.length;
      rowsBefore += header.rows;
      ++count;
      if (rows_ - rowsBefore < maxRows_ - 1) break;
      if (header.endsInColumnOne) {
        found = true;
        break;
      }
    }
    if (!found) return;
    for (; count > 0; --count) dropFirst();
  }
}

ScreenTranscript::Header ScreenTranscript::headerAt(std::size_t offset) const {
  const unsigned char* at = bytes_.get() + offset;
  return Header{static_cast<Kind>(at[0]),
                at[1] != 0,
                get16(at + 2),
                get16(at + 4),
                get16(at + 6),
                get16(at + 8)};
}

void ScreenTranscript::dropFirst() {
  // The header is read before begin_ moves past it. The bytes stay in place until add() needs the
  // room.
  const Header first = headerAt(begin_);
  begin_ += kHeaderBytes + first.length;
  --entries_;
  rows_ -= first.rows;
}

bool ScreenTranscript::replayOn(ScreenModel& screen, int width, int height) const {
  // Taken before the replay, whose text writes and line breaks hide the cursor.
  const bool visible = screen.cursorVisible();
  const CursorShape shape = screen.cursorShape();
  if (!screen.resize(width, height)) return false;
  for (std::size_t offset = begin_; offset < end_;) {
    const Header header = headerAt(offset);
    const std::string_view bytes(
        reinterpret_cast<const char*>(bytes_.get() + offset + kHeaderBytes), header.length);
    offset += kHeaderBytes + header.length;
    switch (header.kind) {
      case Kind::kLine:
        screen.writeText(bytes);
        screen.lineBreak();
        break;
      case Kind::kOutput:
        // Replayed through the same path as at first, so a lone line feed keeps its column on the
        // new width too.
        for (const char c : bytes) screen.writeStandardOutputByte(static_cast<unsigned char>(c));
        break;
      case Kind::kReply: {
        LineEcho echo(screen);
        echo.start(header.extent);
        echo.finish(bytes, header.position);
        break;
      }
      case Kind::kBrokenReply: {
        LineEcho echo(screen);
        echo.start(header.extent);
        echo.show(bytes, bytes.size());
        break;
      }
    }
  }
  // The cursor's look is no part of what was written.
  if (visible) {
    screen.showCursor(shape);
  } else {
    screen.hideCursor();
  }
  return true;
}

}  // namespace quavrix
