#include "player/player_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/terminal_controls.h"

namespace quavrix {
namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReverse = "\x1b[7m";
constexpr std::string_view kPlain = "\x1b[m";
// The keys, as the header names them in code page 437: Space, the arrows
// (27, 26, 25, 24: left, right, down, up), Home, n, p, the volume's 9 and
// 0, l and q.
constexpr std::string_view kHelp = "Space \x1b\x1a\x19\x18 Home n p 9 0 l q";
// Where that does not fit: the keys used most.
constexpr std::string_view kShortHelp = "Space n p q";
constexpr std::string_view kPlaying = "\u25BA";  // code page 437's 16
constexpr std::string_view kPaused = "Paused ";
constexpr std::string_view kFilled = "\u2588";  // █
constexpr std::string_view kEmpty = "\u2591";   // ░

// Builds one row a cell at a time, never wider than the row.
class RowBuilder {
 public:
  explicit RowBuilder(int width) : width_(std::max(width, 0)) {}

  int used() const { return used_; }
  int left() const { return width_ - used_; }

  void cell(std::string_view glyph) {
    if (used_ >= width_) return;
    bytes_ += glyph;
    text_ += glyph;
    ++used_;
  }
  void ascii(std::string_view text) {
    for (const char c : text) cell(std::string_view(&c, 1));
  }
  // Code page 437 bytes as the PC shows them: no byte reaches the terminal
  // as a control.
  void cp437(std::string_view bytes) {
    for (const char c : bytes) cell(cp437Glyph(static_cast<unsigned char>(c)));
  }
  // Host text, a file's name: each UTF-8 character as the glyph of its code
  // page 437 byte, one cell each; one that the PC lacks, a control character
  // and a byte that is no UTF-8 as '?'.
  void hostText(std::string_view text) {
    while (!text.empty()) {
      const Utf8Character c = decodeUtf8(text);
      const std::size_t length = c.status == Utf8Character::Status::kComplete ? c.length
                                 : c.length > 0                               ? c.length
                                                                              : text.size();
      const int byte = c.status == Utf8Character::Status::kComplete && c.character >= 32
                           ? cp437FromUnicode(c.character)
                           : -1;
      cell(byte < 0 ? "?" : cp437Glyph(static_cast<unsigned char>(byte)));
      text.remove_prefix(std::min(length, text.size()));
    }
  }
  void attribute(std::string_view sgr) { bytes_ += sgr; }
  void padTo(int column) {
    while (used_ < std::min(column, width_)) cell(" ");
  }

  // Returns the row: a row shorter than the screen clears the rest, so that
  // nothing of an earlier refresh stays. A full row needs no clearing, and
  // must get none: at the last column the terminal would clear its last cell.
  template <typename Row>
  Row finish(bool fullWidth) {
    Row row;
    row.bytes = std::move(bytes_);
    row.bytes += kPlain;
    if (!fullWidth || used_ < width_) row.bytes += "\x1b[K";
    row.text = std::move(text_);
    return row;
  }

 private:
  int width_;
  int used_ = 0;
  std::string bytes_;
  std::string text_;
};

std::string number(int value) {
  return std::to_string(value);
}

}  // namespace

std::string formatTime(double seconds) {
  // No song lasts a thousand million seconds; the cap keeps the cast sound.
  constexpr double kLongest = 1e9;
  const double kept = seconds > 0 ? std::min(seconds, kLongest) : 0;
  const long total = static_cast<long>(kept);
  char text[32];
  if (total < 10) {
    // Tenths cut off, as whole seconds are; the millionth keeps 1.7 from
    // reading as 1.6999...
    const long tenths = std::min(static_cast<long>(kept * 10 + 1e-6), 99L);
    std::snprintf(text, sizeof text, "0:0%ld.%ld", tenths / 10, tenths % 10);
  } else if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string PlayerScreen::enterSequence() {
  std::string bytes = "\x1b[?1049h";
  bytes += terminal_controls::kResetModes;
  bytes += terminal_controls::kWholeScreen;
  bytes += "\x1b[?25l";
  return bytes;
}

void PlayerScreen::resize(TerminalSize size) {
  size_ = size;
  drawn_.clear();
}

std::vector<PlayerScreen::Row> PlayerScreen::compose(const PlayerView& view) const {
  const int width = size_.columns;
  const int height = size_.rows;
  std::vector<Row> rows;
  if (width <= 0 || height <= 0) return rows;
  rows.reserve(static_cast<std::size_t>(height));
  const int songCount = static_cast<int>(view.songs.size());
  const int current = std::clamp(view.current, 0, std::max(songCount - 1, 0));

  if (height >= 2) {
    RowBuilder header(width);
    header.attribute(kReverse);
    header.cell(" ");
    if (view.title.empty()) {
      header.hostText(view.fileName);
    } else {
      header.cp437(view.title);
    }
    for (const std::string_view help : {kHelp, kShortHelp}) {
      if (header.left() < static_cast<int>(help.size()) + 2) continue;
      header.padTo(width - static_cast<int>(help.size()) - 1);
      header.cp437(help);
      break;
    }
    header.padTo(width);
    rows.push_back(header.finish<Row>(true));
  }

  const int middle = std::max(height - 2, 0);
  const int listRows = std::min(songCount, std::max(1, middle / 3));
  const int rest = middle - std::min(listRows, middle);
  const int gap = rest >= 4 ? 1 : 0;
  const int lineRows = rest - gap;

  // The songs, the window over them kept around the current one.
  const int firstSong = std::clamp(current - listRows / 2, 0, std::max(songCount - listRows, 0));
  const int numberWidth =
      static_cast<int>(number(songCount > 0 ? view.songs.back().number : 0).size());
  for (int i = 0; i < std::min(listRows, middle); ++i) {
    RowBuilder row(width);
    const int index = firstSong + i;
    if (index < songCount) {
      const PlayerView::Song& song = view.songs[static_cast<std::size_t>(index)];
      const bool isCurrent = index == current;
      if (isCurrent) row.attribute(kBold);
      row.cell(isCurrent ? "\u25BA" : " ");
      const std::string digits = number(song.number);
      row.padTo(row.used() + 1 + numberWidth - static_cast<int>(digits.size()));
      row.ascii(digits);
      const std::string length = formatTime(song.seconds);
      const int titleEnd = width - static_cast<int>(length.size()) - 1;
      if (!song.title.empty() && titleEnd - row.used() > 1) {
        row.cell(" ");
        const auto room = static_cast<std::size_t>(std::max(titleEnd - row.used() - 1, 0));
        row.cp437(song.title.substr(0, room));
      }
      row.padTo(titleEnd + 1);
      row.ascii(length);
    }
    rows.push_back(row.finish<Row>(true));
  }
  for (int i = 0; i < gap; ++i) rows.push_back(RowBuilder(width).finish<Row>(true));

  // The song's lines, scrolled to keep the note heard in sight, with a
  // third of the window above it.
  const int lineCount = static_cast<int>(view.lines.size());
  const int noteLine = std::clamp(view.note.line, 0, std::max(lineCount - 1, 0));
  const int firstLine = std::clamp(noteLine - lineRows / 3, 0, std::max(lineCount - lineRows, 0));
  const int column = std::max(view.note.column, 0);
  const int shift = column < width - 1 ? 0 : column - (width - 1) / 2;
  for (int i = 0; i < lineRows; ++i) {
    RowBuilder row(width);
    const int index = firstLine + i;
    if (index < lineCount) {
      const std::string_view line = view.lines[static_cast<std::size_t>(index)];
      const int marked = index == view.note.line ? view.note.column : -1;
      for (int c = shift; c < static_cast<int>(line.size()) && row.left() > 0; ++c) {
        const auto byte = static_cast<unsigned char>(line[static_cast<std::size_t>(c)]);
        if (c == marked) row.attribute(kReverse);
        row.cell(cp437Glyph(byte));
        if (c == marked) row.attribute(kPlain);
      }
    }
    rows.push_back(row.finish<Row>(true));
  }

  // The bar; never the screen's last cell, so that no terminal scrolls.
  RowBuilder bar(width - 1);
  bar.ascii(" ");
  if (view.paused) {
    bar.ascii(kPaused);
  } else {
    bar.cell(kPlaying);
    bar.cell(" ");
  }
  const double length = songCount > 0 ? view.songs[static_cast<std::size_t>(current)].seconds : 0;
  bar.ascii(formatTime(view.played));
  const std::string total = formatTime(length);
  // The volume and the repeat mode, where the bar keeps some cells beside.
  std::string status = "  Vol " + number(view.volume) + "%  Repeat " +
                       (view.repeat == RepeatMode::kOff    ? "off"
                        : view.repeat == RepeatMode::kSong ? "song"
                                                           : "all");
  constexpr int kFewestCells = 10;
  if (bar.left() - static_cast<int>(total.size() + status.size()) - 2 < kFewestCells) {
    status.clear();
  }
  const int cells = bar.left() - static_cast<int>(total.size() + status.size()) - 2;
  if (cells >= 2) {
    bar.cell(" ");
    const double share = length > 0 ? std::clamp(view.played / length, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(std::lround(share * cells));
    for (int i = 0; i < cells; ++i) bar.cell(i < filled ? kFilled : kEmpty);
    bar.cell(" ");
  } else {
    bar.ascii(" / ");
  }
  bar.ascii(total);
  if (!status.empty()) bar.ascii(status);
  rows.push_back(bar.finish<Row>(false));
  return rows;
}

std::string PlayerScreen::refresh(const PlayerView& view) {
  std::vector<Row> rows = compose(view);
  std::string bytes;
  const bool whole = drawn_.size() != rows.size();
  if (whole) bytes += "\x1b[m\x1b[H\x1b[2J";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!whole && rows[i] == drawn_[i]) continue;
    bytes += "\x1b[" + std::to_string(i + 1) + "H";
    bytes += rows[i].bytes;
  }
  drawn_ = std::move(rows);
  return bytes;
}

std::vector<std::string> PlayerScreen::text() const {
  std::vector<std::string> rows;
  for (const Row& row : drawn_) rows.push_back(row.text);
  return rows;
}

}  // namespace quavrix
