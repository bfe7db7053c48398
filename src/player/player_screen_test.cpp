/*
 * Feeds the bytes that refresh returns to a simulated terminal and compares the rows and reversed
 * cells it then shows with expected text. The bytes themselves are examined only where the amount
 * sent matters. A screen remembers what it sent and sends only rows that changed, so the helper
 * that draws on a new terminal suits a screen's first refresh or the first after a resize; later
 * refreshes must go, in order, to the terminal that took the earlier ones. The text form of times
 * is also tested directly, through formatTime.
 */
#include "player/player_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/player_test_terminal.h"

namespace quavrix {
namespace {

const std::vector<PlayerView::Song> kSongs = {
    {1, "Sunrise", 83.4},
    {2, "", 14.0},
    {3, "A title far longer than any narrow screen can show", 3725.0},
};
const std::vector<std::string> kLines = {
    "tcdefgab",
    "q+c-g3cde",
    "x0123",
};

PlayerView view(TextPosition note = {1, 3}, double played = 12.5, bool paused = false) {
  PlayerView v;
  v.title = "My Songs";
  v.songs = kSongs;
  v.current = 0;
  v.lines = kLines;
  v.note = note;
  v.played = played;
  v.paused = paused;
  return v;
}

// Returns what a terminal of `size` shows after the screen's refresh of `v`.
PlayerTestTerminal shown(PlayerScreen& screen, TerminalSize size, const PlayerView& v) {
  PlayerTestTerminal terminal(size.columns, size.rows);
  terminal.scribble();
  terminal.feed(screen.refresh(v));
  EXPECT_EQ(terminal.error(), "");
  return terminal;
}

TEST(PlayerScreenTest, ShowsTitleSongsLinesAndBar) {
  PlayerScreen screen({60, 12});
  const PlayerTestTerminal terminal = shown(screen, {60, 12}, view());
  // Rows come without their trailing blanks. The third title is cut so that its row fills the
  // width: 4 columns before it, 47 of title, 2 blanks and 7 of time make 60.
  const std::vector<std::string> expected = {
      " My Songs                       Space \u2190\u2192\u2193\u2191 Home n p 9 0 l q",
      "\u25BA 1 Sunrise                                             1:23",
      "  2                                                     0:14",
      "  3 A title far longer than any narrow screen can s  1:02:05",
      "",
      "tcdefgab",
      "q+c-g3cde",
      "x0123",
      "",
      "",
      "",
      " \u25BA 0:12 " +
          [] {
            std::string bar;
            // 12.5 s of 83.4 s is 3.6 of the 24 cells, shown as 4 full ones. With 8 columns before
            // and 27 after, the row takes 59 of 60 columns and leaves the last cell empty.
            for (int i = 0; i < 24; ++i) bar += i < 4 ? "\u2588" : "\u2591";
            return bar;
          }() +
          " 1:23  Vol 100%  Repeat off",
  };
  EXPECT_EQ(terminal.rows(), expected);
  std::vector<std::string> text = screen.text();
  EXPECT_EQ(text[0], expected[0] + " ");
  text[0] = expected[0];
  EXPECT_EQ(text, expected);
  // The note heard, and only it, is marked in the song's lines.
  EXPECT_EQ(terminal.reversed(6), "-");
  for (const int row : {1, 2, 3, 5, 7, 11}) EXPECT_EQ(terminal.reversed(row), "") << row;
  EXPECT_EQ(terminal.reversed(0), expected[0] + " ");
}

TEST(PlayerScreenTest, PausedShowsTheWord) {
  PlayerScreen screen({30, 6});
  const PlayerTestTerminal terminal = shown(screen, {30, 6}, view({0, 0}, 70.0, true));
  EXPECT_EQ(terminal.rows().back().substr(0, 13), " Paused 1:10 ");
}

// Every size from the smallest laid out to a large one, and some smaller
// still: nothing past a row's end or in the last cell, the bar on the last
// row, the note heard marked wherever it stands.
TEST(PlayerScreenTest, EverySizeFits) {
  std::vector<std::string> lines(40, "tcdefgabtcdefgab");
  lines[31] = std::string(150, 'c') + "d" + std::string(40, 'c');
  for (const TerminalSize size : std::vector<TerminalSize>{{20, 5},
                                                           {21, 6},
                                                           {20, 40},
                                                           {200, 5},
                                                           {40, 10},
                                                           {80, 25},
                                                           {132, 50},
                                                           {19, 4},
                                                           {10, 2},
                                                           {5, 1},
                                                           {1, 1}}) {
    for (const TextPosition note :
         {TextPosition{31, 150}, TextPosition{0, 0}, TextPosition{39, 15}, TextPosition{-1, -1}}) {
      SCOPED_TRACE(std::to_string(size.columns) + " by " + std::to_string(size.rows) +
                   ", note at " + std::to_string(note.line) + ":" + std::to_string(note.column));
      PlayerScreen screen(size);
      PlayerView v = view(note, 30.0);
      v.lines = lines;
      v.current = 2;
      const PlayerTestTerminal terminal = shown(screen, size, v);
      const std::vector<std::string> rows = terminal.rows();
      ASSERT_EQ(static_cast<int>(rows.size()), size.rows);
      if (size.columns >= PlayerScreen::kSmallest.columns &&
          size.rows >= PlayerScreen::kSmallest.rows) {
        EXPECT_NE(rows.back().find("0:30"), std::string::npos) << rows.back();
        EXPECT_NE(rows.back().find("1:02:05"), std::string::npos) << rows.back();
        EXPECT_EQ(rows[0].substr(0, 9), " My Songs");
        bool listed = false;
        for (const std::string& row : rows) listed = listed || row.rfind("\u25BA 3", 0) == 0;
        EXPECT_TRUE(listed) << "the current song is in the list";
        std::string marked;
        // The title row is reversed as a whole, so it and the bar are left out. Joining the rows
        // between shows that exactly one cell is marked, or none for line -1.
        for (int r = 1; r + 1 < size.rows; ++r) marked += terminal.reversed(r);
        EXPECT_EQ(marked, note.line == 31 ? "d" : note.line < 0 ? "" : note.line == 0 ? "t" : "b");
      }
    }
  }
}

// Returns how many rows `bytes` go to.
int rowsSent(const std::string& bytes) {
  int rows = 0;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    // A row counts when ESC [ is followed by at least one digit and then H, as in ESC [10H. Colour
    // changes such as ESC [7m end in another letter, and a bare ESC [H has no digit.
    const std::size_t end = bytes.find_first_not_of("0123456789", at + 2);
    if (end != at + 2 && end != std::string::npos && bytes[end] == 'H') ++rows;
  }
  return rows;
}

TEST(PlayerScreenTest, RefreshSendsOnlyTheRowsThatChanged) {
  PlayerScreen screen({40, 10});
  PlayerTestTerminal terminal(40, 10);
  terminal.feed(screen.refresh(view({1, 3}, 12.5)));
  // The same moment again sends nothing.
  EXPECT_EQ(screen.refresh(view({1, 3}, 12.9)), "");
  // A later second changes the bar alone.
  const std::string bar = screen.refresh(view({1, 3}, 13.1));
  EXPECT_EQ(bar.rfind("\x1b[10H", 0), 0u) << bar;
  EXPECT_EQ(rowsSent(bar), 1) << bar;
  // The next note changes its line and the line before.
  const std::string note = screen.refresh(view({2, 1}, 13.1));
  EXPECT_NE(note.find("\x1b[6H"), std::string::npos);
  EXPECT_NE(note.find("\x1b[7H"), std::string::npos);
  EXPECT_EQ(rowsSent(note), 2) << note;
  terminal.feed(bar);
  terminal.feed(note);
  ASSERT_EQ(terminal.error(), "");
  PlayerScreen fresh({40, 10});
  EXPECT_EQ(terminal.rows(), shown(fresh, {40, 10}, view({2, 1}, 13.1)).rows());
}

TEST(PlayerScreenTest, ResizeRedrawsAllAtTheNewSize) {
  PlayerScreen screen({80, 25});
  (void)screen.refresh(view());
  for (const TerminalSize size : std::vector<TerminalSize>{{20, 5}, {100, 30}, {80, 25}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " by " + std::to_string(size.rows));
    // The next refresh goes to a new terminal, so resize must make the screen forget what it sent;
    // otherwise rows that stayed the same would be missing.
    screen.resize(size);
    const PlayerTestTerminal resized = shown(screen, size, view());
    PlayerScreen fresh(size);
    EXPECT_EQ(resized.rows(), shown(fresh, size, view()).rows());
  }
}

TEST(PlayerScreenTest, ControlAndHighBytesShowAsTheirGlyphs) {
  PlayerScreen screen({30, 8});
  PlayerView v = view({0, 1});
  // Song text is shown in code page 437, where byte 0x1b is a left arrow. Sent raw, these first
  // four bytes would clear the terminal instead.
  v.title = "\x1b[2J\x07\x82t\xe9";
  const std::vector<std::string> lines = {"c\x1b\x0d\x9b", "\x7f"};
  v.lines = lines;
  const std::vector<PlayerView::Song> songs = {{1, "\x0a\x01", 1.0}};
  v.songs = songs;
  const PlayerTestTerminal terminal = shown(screen, {30, 8}, v);
  const std::vector<std::string> rows = terminal.rows();
  EXPECT_EQ(rows[0], " \u2190[2J\u2022\u00e9t\u0398         Space n p q");
  EXPECT_EQ(rows[1].rfind("\u25BA 1 \u25D9\u263A ", 0), 0u) << rows[1];
  EXPECT_TRUE(rows[1].ends_with(" 0:01.0")) << rows[1];
  EXPECT_EQ(rows[3], "c\u2190\u266A\u00A2");
  EXPECT_EQ(terminal.reversed(3), "\u2190");
  EXPECT_EQ(rows[4], "\u2302");
}

// A file without a title shows its name, which is host text.
TEST(PlayerScreenTest, AFileWithoutATitleShowsItsName) {
  // File names are read as UTF-8, and what the glyph set lacks becomes one "?" per character: the
  // two Chinese letters give two, not six. Control bytes and bytes that are not valid UTF-8 give
  // one each.
  const std::vector<std::pair<std::string, std::string>> kCases = {
      {"song.zzm", " song.zzm"},
      {"caf\u00e9 \u00c7a.zzm", " caf\u00e9 \u00c7a.zzm"},
      {"\u4e2d\u6587.zzm", " ??.zzm"},
      {"a\x1b[2Jb\x07\xff\xc3", " a?[2Jb???"},
      {"-", " -"},
  };
  for (const auto& [name, expected] : kCases) {
    PlayerScreen screen({40, 6});
    PlayerView v = view();
    v.title = "";
    v.fileName = name;
    const PlayerTestTerminal terminal = shown(screen, {40, 6}, v);
    EXPECT_EQ(terminal.rows()[0].substr(0, expected.size()), expected) << name;
  }
}

TEST(PlayerScreenTest, TimesAsMinutesAndSeconds) {
  // Times are cut, not rounded: 59.999 is still 0:59. Tenths show below 10 s and hours from 3600
  // s. Negative times count as 0, and huge ones stop at 1,000,000,000 s, which is 277777 h 46 min
  // 40 s.
  const std::vector<std::pair<double, std::string>> kCases = {
      {0, "0:00.0"},
      {0.99, "0:00.9"},
      {1.7, "0:01.7"},
      {9.99, "0:09.9"},
      {10, "0:10"},
      {59.999, "0:59"},
      {60, "1:00"},
      {3599.9, "59:59"},
      {3600, "1:00:00"},
      {-3, "0:00.0"},
      {1e300, "277777:46:40"},
      {36000, "10:00:00"},
  };
  for (const auto& [seconds, text] : kCases) EXPECT_EQ(formatTime(seconds), text) << seconds;
}

}  // namespace
}  // namespace quavrix
