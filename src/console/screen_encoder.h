// The ECMA-48 bytes that make a real terminal (xterm, VTE, tmux, the Linux
// console; raw mode, OPOST off) show what a ScreenModel holds: what the
// terminal is known to show, so that only what differs is sent; what the
// terminal told of itself at the start, which the hand-back puts back; and
// the one buffer the bytes of a refresh are gathered in for one write. The
// model tells it each change as it makes it.
#ifndef QUAVRIX_CONSOLE_SCREEN_ENCODER_H_
#define QUAVRIX_CONSOLE_SCREEN_ENCODER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace quavrix {

class ScreenModel;

// The cursor shapes of the dialogue: underline while overwriting, a block
// over the lower half of the cell while inserting.
enum class CursorShape { kUnderline, kLowerHalf };

class ScreenEncoder {
 public:
  // The bytes held for the terminal at most once there is an overflow: a
  // whole 80 by 25 screen of glyphs fits.
  static constexpr std::size_t kOutputCapacity = 8 * 1024;

  // Where the bytes go that do not fit in the buffer.
  class Overflow {
   public:
    virtual void send(std::string_view bytes) = 0;

   protected:
    virtual ~Overflow() = default;
  };

  // The bytes that hand the terminal back, held in the object itself so
  // that building them never allocates; as many as the terminal keeps for
  // its signal handlers.
  using HandBack = Terminal::HandBack;

  // The control sequences chosen for the cursor shapes. The PC's hardware
  // cursor blinks, so the blinking DECSCUSR shapes are used: 3 (blinking
  // underline) and 1 (blinking block; xterm-like terminals have no
  // lower-half block). The Linux console has its own sizes, which do include
  // the lower half.
  static constexpr std::string_view kUnderlineShape = "\x1b[3 q";
  static constexpr std::string_view kLowerHalfShape = "\x1b[1 q";
  static constexpr std::string_view kDefaultShape = "\x1b[0 q";
  static constexpr std::string_view kLinuxUnderlineShape = "\x1b[?2c";
  static constexpr std::string_view kLinuxLowerHalfShape = "\x1b[?4c";
  static constexpr std::string_view kLinuxDefaultShape = "\x1b[?0c";
  static constexpr std::string_view kPasteOn = "\x1b[?2004h";
  static constexpr std::string_view kPasteOff = "\x1b[?2004l";
  // The keys of a reading besides pastes, on xterm-like terminals: Ctrl
  // with Enter and other keys told apart (modifyOtherKeys level 1), and
  // Alt as an ESC before the key rather than the eighth bit (mode 1036).
  // The terminal's own setting of 1036 is saved the first time (XTSAVE)
  // and put back (XTRESTORE) each time the reading ends; modifyOtherKeys
  // goes back to the level the terminal told, else to its default
  // (kKeysOff).
  static constexpr std::string_view kSaveMetaMode = "\x1b[?1036s";
  static constexpr std::string_view kKeysOn = "\x1b[>4;1m\x1b[?1036h";
  static constexpr std::string_view kKeysOff = "\x1b[>4m\x1b[?1036r";
  // Where the terminal answered for kitty's keyboard protocol, the reading
  // also asks for disambiguated keys (Esc, Ctrl+Enter, Alt and the keypad as
  // key reports), pushing them over the terminal's own setting, and pops
  // them each time it ends, the hand-back of a signal included.
  static constexpr std::string_view kKeyProtocolOn = "\x1b[>1u";
  static constexpr std::string_view kKeyProtocolOff = "\x1b[<u";

  // Nothing is known of the terminal yet, so the first positioning is
  // absolute. `linuxConsole` selects the Linux console's cursor-shape
  // sequences instead of DECSCUSR.
  explicit ScreenEncoder(bool linuxConsole);

  // See ScreenModel for what each of these does to the terminal.
  void enter(const ScreenModel& model);
  void takeTerminalSetting(std::string_view answer, int height);
  HandBack handBackBytes(const ScreenModel& model) const;
  // Sends handBackBytes(); from now on present() sends nothing until
  // enter().
  void handBack(const ScreenModel& model);
  // Says that the terminal was handed back for a stop and taken again since:
  // the push of kKeyProtocolOn went with the hand-back.
  void continued() { keyProtocolPushed_ = false; }
  // Sends nothing until repaint(): a resize is laid out.
  void beginLayout() { layingOut_ = true; }
  void repaint(const ScreenModel& model);
  void present(const ScreenModel& model);

  // The model's changes, each as the model has just made it.
  // The screen blanked in the normal colours.
  void erased();
  // `byte` written into the cell at `row`, `column`.
  void wrote(const ScreenModel& model, int row, int column, unsigned char byte);
  // Rows 1 to H - 1 scrolled up by one row.
  void scrolled(const ScreenModel& model);
  void bell() { send('\a'); }

  // From now on at most kOutputCapacity bytes are held for the terminal:
  // the bytes held go to `overflow` first when more would not fit, so that
  // painting a screen of any size takes no more memory than the buffer
  // taken when the encoder was made. Without an overflow the bytes gather
  // until they are forgotten. REQUIRES: `overflow` outlives the encoder.
  void setOverflow(Overflow& overflow) { overflow_ = &overflow; }
  // Returns the bytes gathered since they were last forgotten (or last went
  // to the overflow), without present(). Valid until the next change.
  std::string_view output() const { return output_; }
  // Forgets the bytes gathered, keeping the room they took.
  void forgetOutput() { output_.clear(); }

 private:
  // What the terminal is known to show. A column of width + 1 is the
  // terminal's own pending wrap, which must never remain between writes.
  struct TerminalState {
    bool positionKnown = false;
    int row = 1;
    int column = 1;
    bool visibilityKnown = false;
    bool visible = false;
    bool shapeKnown = false;
    CursorShape shape = CursorShape::kUnderline;
    bool pasteKnown = false;
    bool paste = false;
  };

  // Appends bytes for the terminal; none while a resize is laid out.
  void send(std::string_view bytes);
  void send(char byte) { send(std::string_view(&byte, 1)); }
  void sendNumber(int value);
  // Erases the terminal and writes every non-blank cell of rows 1 to H - 1.
  void redraw(const ScreenModel& model);
  // Appends what brings the terminal's cursor to `row`, `column`, out of
  // its pending wrap: nothing, CR, LF, CR LF, BS or CUP, the shortest.
  void placeTerminalCursor(const ScreenModel& model, int row, int column);
  // Appends the glyph of `byte`: bytes 32 to 126 as themselves, every other
  // byte as its code page 437 glyph in UTF-8.
  void appendGlyph(unsigned char byte);
  std::string_view shapeSequence(CursorShape shape) const;
  // Returns what puts back the keys of kKeysOn: the level told, or kKeysOff.
  FixedText<24> keysOff() const;

  bool linuxConsole_;
  bool shapeEverSet_ = false;
  bool pasteEverSet_ = false;
  int foundShape_ = -1;             // DECSCUSR's parameter as the terminal told it
  bool keyProtocol_ = false;        // the terminal answered for kitty's keyboard protocol
  bool keyProtocolPushed_ = false;  // kKeyProtocolOn sent and not yet popped
  int foundTop_ = 0;                // the scrolling region as told, when not the whole screen
  int foundBottom_ = 0;
  int foundKeyLevel_ = -1;    // the modifyOtherKeys level as told
  bool foundHidden_ = false;  // the terminal told that its cursor was hidden
  bool handedBack_ = false;
  bool layingOut_ = false;
  TerminalState terminal_;
  std::string output_;  // kOutputCapacity reserved
  Overflow* overflow_ = nullptr;
};

}  // namespace quavrix

#endif  // QUAVRIX_CONSOLE_SCREEN_ENCODER_H_
