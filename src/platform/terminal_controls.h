// The controls that both programs send a terminal they take, and the times
// they give it: what undoes the modes an earlier program may have left on,
// the questions asked at the start, how long an answer and the rest of an
// escape sequence may take. quavrix's console and quavrix-play's display
// build their screens on these, over the Terminal that takes the keyboard.
#ifndef QUAVRIX_PLATFORM_TERMINAL_CONTROLS_H_
#define QUAVRIX_PLATFORM_TERMINAL_CONTROLS_H_

#include <string_view>

namespace quavrix::terminal_controls {

// How long the rest of an escape sequence may take to arrive before what
// came is taken as it stands (a lone ESC is the Esc key). A terminal sends a
// key's sequence in one write; 50 ms is far above any line's delay and far
// below a second key press.
inline constexpr int kEscapeWaitMs = 50;

// What the start sends before it draws: G0 to ASCII (ESC ( B) and shift in
// (SI), so that no line-drawing set garbles the text; insert mode off (IRM);
// origin mode off (DECOM), so that positions count from the screen's top;
// normal attributes (SGR 0). The scrolling region is set by each screen
// after it: kWholeScreen, or the console's own.
inline constexpr std::string_view kResetModes = "\x1b(B\x0f\x1b[4l\x1b[?6l\x1b[0m";
// The scrolling region set to the whole screen (DECSTBM without
// parameters); it homes the cursor.
inline constexpr std::string_view kWholeScreen = "\x1b[r";

// The questions asked at the start, one to a line, each answered (where the
// terminal knows it) before the next; the device attributes come last,
// since every terminal answers them, so that their answer ends the wait.
inline constexpr std::string_view kStartQuestions =
    "\x1bP$q q\x1b\\"  // DECRQSS of DECSCUSR: the cursor shape
    "\x1bP$qr\x1b\\"   // DECRQSS of DECSTBM: the scrolling region
    "\x1b[?u"          // the flags of kitty's keyboard protocol
    "\x1b[?4m"         // XTQMODKEYS: the modifyOtherKeys level (CSI > 4 ; level m)
    "\x1b[?25$p"       // DECRQM 25: whether the cursor is shown (CSI ? 25 ; 1 or 2 $ y)
    "\x1b[c";          // DA1: the primary device attributes, always last

// How long the terminal may take to answer kStartQuestions.
inline constexpr int kAnswerWaitMs = 500;

}  // namespace quavrix::terminal_controls

#endif  // QUAVRIX_PLATFORM_TERMINAL_CONTROLS_H_
