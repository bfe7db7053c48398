// What the dialogue wrote on the screen since it was cleared, kept so that
// it can be laid out again on a screen of another size: its lines, the bytes
// that went to standard output while that was the screen, and the replies,
// each with how far its echo reached and how it ended. It keeps what can
// still reach a screen of up to kMaxRows rows and forgets the rest; its
// memory is taken once, when it is made.
#ifndef QUAVRIX_CONSOLE_SCREEN_TRANSCRIPT_H_
#define QUAVRIX_CONSOLE_SCREEN_TRANSCRIPT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/input_event.h"
#include "console/screen_model.h"

namespace quavrix {

class ScreenTranscript {
 public:
  // The tallest screen on which replay() lays everything out again exactly.
  static constexpr int kMaxRows = 256;
  // The bytes kept at most; a dialogue of lines and replies needs far fewer
  // for kMaxRows rows.
  static constexpr std::size_t kCapacity = 64 * 1024;

  // `maxRows`: the tallest screen to keep entries for (tests make it small).
  explicit ScreenTranscript(int maxRows = kMaxRows);

  // Forgets every entry: the screen has been cleared.
  void clear();

  // A line of the dialogue: `text`, then a line break.
  void addLine(std::string_view text);
  // Bytes written to standard output while it is the screen. The bell
  // changes no cell and is not kept.
  void addOutput(std::string_view bytes);
  // A reply ended by Enter, pressed at `position`: its echo took `extent`
  // cells (LineEcho::extent()) and a line break followed.
  void addReply(std::string_view line, std::size_t extent, std::size_t position);
  // A reply ended by the break key: its echo took `extent` cells and the
  // cursor stays at its end.
  void addBrokenReply(std::string_view line, std::size_t extent);

  // Gives `screen` the size `width` by `height` (ScreenModel::resize) and
  // writes every entry on it again from row 1, column 1, as it was written
  // the first time; the cursor keeps its visibility and shape. Nothing
  // reaches the terminal until screen.repaint(). Returns false, the screen
  // as it was, when a larger screen finds no memory: whoever follows the
  // terminal then goes on in the layout it had.
  [[nodiscard]] bool replayOn(ScreenModel& screen, int width, int height) const;

  // Follows `event`, a resize or a continue, on `screen`, the one way the
  // console follows the terminal: a resize lays every entry out on the new
  // size (replayOn) and then calls `layOutReading`, which writes the reply
  // being read, if any, after them; a continue changes no cell. Either way
  // the whole terminal is then painted from the model, since a terminal
  // shows anything after a resize or a stop until it is. A larger screen
  // that finds no memory keeps the layout it had, painted again, and
  // `layOutReading` is not called.
  template <typename LayOutReading>
  void follow(ScreenModel& screen, const InputEvent& event, LayOutReading layOutReading) const {
    if (event.kind == InputEvent::Kind::kResize &&
        replayOn(screen, event.size.columns, event.size.rows)) {
      layOutReading();
    }
    screen.repaint();
  }

  // Returns the number of entries kept.
  std::size_t entriesForTesting() const { return entries_; }

 private:
  enum class Kind : std::uint8_t { kLine, kOutput, kReply, kBrokenReply };

  // Each entry is a header and its bytes.
  struct Header {
    Kind kind;
    bool endsInColumnOne;    // at any width: the next entry starts in column 1
    std::uint16_t rows;      // the fewest rows it moves the cursor down, at any width
    std::uint16_t length;    // of its bytes
    std::uint16_t extent;    // a reply's LineEcho::extent()
    std::uint16_t position;  // where Enter ended a reply
  };

  void add(Header header, std::string_view bytes);
  Header headerAt(std::size_t offset) const;
  // Forgets the oldest entry.
  void dropFirst();
  // Forgets the oldest entries that no screen of up to maxRows_ rows shows.
  void forgetWhatNoScreenShows();

  int maxRows_;
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t begin_ = 0;  // the oldest entry
  std::size_t end_ = 0;    // after the newest
  std::size_t entries_ = 0;
  long rows_ = 0;  // the sum of the entries' rows
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_SCREEN_TRANSCRIPT_H_
