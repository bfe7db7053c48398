// Feeds key streams to the line editor, its echo and the screen model, and
// checks that the line stays within its limits, that the echo's cells hold
// the line's bytes, and that an interpreted terminal shows what the model
// holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/line_echo.h"
#include "app/line_editor.h"
#include "app/screen_model.h"
#include "platform/key.h"
#include "testing/ecma48_test_terminal.h"
#include "testing/fuzz_check.h"

namespace {

using quavrix::CursorShape;
using quavrix::Ecma48TestTerminal;
using quavrix::fuzzCheck;
using quavrix::LineEcho;
using quavrix::LineEditor;
using quavrix::ScreenModel;

// Must run right after show, while the model's cursor still stands where the echo put it.
void checkEcho(const LineEditor& editor, const LineEcho& echo, const ScreenModel& screen) {
  const std::string& line = editor.line();
  fuzzCheck(line.size() <= LineEditor::kMaxLength, "line within 255 bytes");
  fuzzCheck(editor.position() <= line.size(), "position within the line");
  fuzzCheck(echo.shown() == line, "echo shows the line");
  for (std::size_t i = 0; i < line.size(); ++i) {
    const LineEcho::Place place = echo.placeOf(i);
    // Rows scrolled off the top have numbers below 1 and no cells to compare. On a screen 1 wide
    // and 3 high the echo has only two rows in view, so most places of a long line end up here.
    if (place.row < 1) continue;
    fuzzCheck(place.row <= screen.height() - 1, "echo above row H");
    fuzzCheck(screen.cell(place.row, place.column) == static_cast<unsigned char>(line[i]),
              "echo cell holds the line's byte");
  }
  // The position may equal the line's length, so this place can be one past the last character,
  // even on a row that holds none.
  const LineEcho::Place cursor = echo.placeOf(editor.position());
  fuzzCheck(cursor.row <= screen.height() - 1, "cursor above row H");
  if (cursor.row >= 1) {
    fuzzCheck(screen.cursorRow() == cursor.row && screen.cursorColumn() == cursor.column,
              "cursor at the editing position");
  } else {
    fuzzCheck(screen.cursorRow() == 1 && screen.cursorColumn() == 1, "cursor off the top at 1,1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // One byte sets two things: 0x80 gives width 1 + 128 % 40 = 9 and the Linux console as well.
  // Heights run from 3 to 10.
  const int width = 1 + data[0] % 40;
  const int height = 3 + data[1] % 8;
  const bool linuxConsole = (data[0] & 0x80) != 0;
  ScreenModel screen(width, height, linuxConsole);
  Ecma48TestTerminal terminal(width, height);
  LineEditor editor;
  LineEcho echo(screen);
  screen.enter();
  screen.clear();
  editor.reset();
  echo.start();

  const auto flush = [&] {
    terminal.feed(screen.takeOutput());
    const std::string difference = terminal.differenceFrom(screen, linuxConsole);
    if (!difference.empty()) {
      std::fprintf(stderr, "terminal differs: %s\n", difference.c_str());
      std::abort();
    }
  };

  std::size_t i = 2;
  while (i < size) {
    const std::uint8_t b = data[i++];
    LineEditor::Outcome outcome;
    // 0xff and 0xfe are prefixes only when another byte follows; as the last byte they are typed
    // as characters.
    if (b == 0xff && i < size) {
      // A key above 255.
      outcome = editor.pressKey(quavrix::kKeyLeft +
                                data[i++] % (quavrix::kKeyOther - quavrix::kKeyLeft + 1));
    } else if (b == 0xfe && i < size) {
      // A group typed ahead: up to 16 of the following characters.
      const std::size_t wanted = 1 + data[i++] % LineEditor::kMaxGroup;
      std::string group;
      // Bytes that are not characters are consumed but not added, so the group can end up shorter
      // than wanted or empty. typeCharacters asserts that it gets characters only.
      while (group.size() < wanted && i < size) {
        if (LineEditor::isCharacter(data[i])) group += static_cast<char>(data[i]);
        ++i;
      }
      if (group.empty()) continue;
      outcome = editor.typeCharacters(group);
    } else {
      outcome = editor.pressKey(b);
    }
    if (outcome == LineEditor::Outcome::kEnter) {
      fuzzCheck(!editor.insertMode(), "insert mode off after Enter");
      // Taken before finish moves the cursor. Enter goes one row down, except on row H - 1, where
      // the screen scrolls and the row number stays.
      const int enterRow = screen.cursorRow();
      echo.finish(editor.line(), editor.position());
      fuzzCheck(screen.cursorColumn() == 1, "next text starts in column 1");
      fuzzCheck(screen.cursorRow() == enterRow + 1 ||
                    (enterRow == screen.height() - 1 && screen.cursorRow() == enterRow),
                "next text starts on the row below Enter");
      flush();
      screen.writeText("Redo from start");
      screen.lineBreak();
      editor.reset();
      // The echo's start is the cursor's place now, so the text above must already be written.
      echo.start();
    } else {
      echo.show(editor.line(), editor.position());
      checkEcho(editor, echo, screen);
      if (outcome == LineEditor::Outcome::kBell) screen.writeStandardOutputByte(7);
      if (outcome == LineEditor::Outcome::kBreak) {
        fuzzCheck(editor.position() == editor.line().size(), "break moves to the end");
        // A break skips finish, so the line break is made here before the next line starts.
        editor.reset();
        screen.lineBreak();
        echo.start();
      }
    }
    screen.showCursor(editor.insertMode() ? CursorShape::kLowerHalf : CursorShape::kUnderline);
    flush();
  }
  return 0;
}
