// The live player's screen as a model: what each refresh shows (the file's
// title and the keys, its songs with their lengths, the lines of the song
// playing with the note that sounds marked, a bar with the time played, the
// volume and the repeat mode) and the ECMA-48 bytes
// that bring the terminal from the last refresh to the next, built in one
// buffer. Knows nothing of the terminal itself.
#ifndef QUAVRIX_PLAYER_PLAYER_SCREEN_H_
#define QUAVRIX_PLAYER_PLAYER_SCREEN_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"
#include "player/player_keys.h"
#include "player/song_stream.h"

namespace quavrix {

// What one refresh shows.
struct PlayerView {
  struct Song {
    int number = 0;
    std::string_view title;  // code page 437 bytes; may be empty
    double seconds = 0;
  };
  std::string_view title;     // the file's title, code page 437 bytes
  std::string_view fileName;  // host text (UTF-8), shown when there is no title
  std::span<const Song> songs;
  int current = 0;                     // the index in `songs` of the song heard
  std::span<const std::string> lines;  // the current song's lines
  TextPosition note;                   // the note heard now
  double played = 0;                   // seconds heard of the current song
  bool paused = false;
  int volume = 100;  // percent
  RepeatMode repeat = RepeatMode::kOff;
};

class PlayerScreen {
 public:
  // The smallest screen laid out in full; a smaller one shows what fits.
  static constexpr TerminalSize kSmallest{20, 5};

  // Returns the bytes that take the screen: the alternate screen, so that
  // what the shell showed comes back at the end; the modes an earlier
  // program may have left undone (terminal_controls::kResetModes), the
  // whole screen the scrolling region; the cursor hidden.
  static std::string enterSequence();
  // Returns the bytes that hand the screen back as it was found: normal
  // attributes, the screen cleared and the cursor home and shown, the
  // alternate screen left. Where there is no alternate screen (GNU screen
  // as Debian sets it up), the shell's prompt then comes at the top of a
  // blank screen rather than after the last frame.
  static constexpr std::string_view handBackBytes() {
    return "\x1b[m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
  }

  explicit PlayerScreen(TerminalSize size) : size_(size) {}

  // Lays the screen out for `size`; the next refresh draws it all.
  void resize(TerminalSize size);
  // Makes the next refresh draw everything, as after a resize.
  void invalidate() { drawn_.clear(); }

  // Returns the bytes that show `view`: the rows that differ from the last
  // refresh, or every row after a resize.
  [[nodiscard]] std::string refresh(const PlayerView& view);

  // Returns the rows of the last refresh as they read, without attributes.
  [[nodiscard]] std::vector<std::string> text() const;

 private:
  // One row of the screen: its bytes and what they read.
  struct Row {
    std::string bytes;
    std::string text;
    bool operator==(const Row& other) const { return bytes == other.bytes; }
  };

  std::vector<Row> compose(const PlayerView& view) const;

  TerminalSize size_;
  std::vector<Row> drawn_;  // empty: nothing drawn at this size
};

// Returns `seconds` as the player shows a time: m:ss, or h:mm:ss from an
// hour, whole seconds cut off; under 10 s with the tenth, 0:0s.t.
[[nodiscard]] std::string formatTime(double seconds);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_PLAYER_SCREEN_H_
