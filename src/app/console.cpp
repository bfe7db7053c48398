#include "app/console.h"

#include <algorithm>

#include "run_break.h"

namespace quavrix {
namespace {

// The screen needs a scrolling region of two rows at least.
ScreenModel modelFor(const Terminal& terminal) {
  const TerminalSize size = terminal.screenSize();
  return ScreenModel(std::max(size.columns, 1), std::max(size.rows, 3), terminal.isLinuxConsole());
}

// How long the rest of an escape sequence may take to arrive before what
// came is taken as it stands (a lone ESC is the Esc key).
constexpr int kSequenceWaitMs = 50;

constexpr char kBell = 7;

}  // namespace

Console::Console(Terminal& terminal) : terminal_(terminal), screen_(modelFor(terminal)) {}

void Console::open() {
  inputIsConsole_ = terminal_.inputIsTerminal();
  outputIsConsole_ = terminal_.outputIsTerminal();
  hasScreen_ = terminal_.hasScreen();
  terminal_.enterRawMode();
}

void Console::restore() {
  if (wroteScreen_) {
    screen_.leave();
    present();
  }
  terminal_.leaveRawMode();
}

void Console::clearScreen() {
  if (!hasScreen_) return;
  screen_.enter();
  screen_.clear();
  wroteScreen_ = true;
  present();
}

void Console::writeLine(std::string_view text) {
  if (outputIsConsole_) {
    screen_.writeText(text);
    screen_.lineBreak();
    present();
    return;
  }
  std::string bytes(text);
  bytes += "\r\n";
  terminal_.writeOutput(bytes);
}

void Console::writeStandardOutput(std::string_view bytes) {
  if (!outputIsConsole_) {
    terminal_.writeOutput(bytes);
    return;
  }
  // Standard output is the screen: the model writes the bytes, so that it
  // knows where they leave the cursor and no byte reaches the terminal raw.
  for (char byte : bytes) screen_.writeStandardOutputByte(static_cast<unsigned char>(byte));
  present();
}

std::string Console::readLine() {
  const StepLocation caller = QUAVRIX_CALLER_LOCATION();
  editor_.reset();
  return inputIsConsole_ ? readFromKeyboard(caller) : readFromInput(caller);
}

std::string Console::readFromKeyboard(StepLocation caller) {
  LineEcho echo(screen_);
  echo.start();
  for (;;) {
    screen_.showCursor(editor_.insertMode() ? CursorShape::kLowerHalf : CursorShape::kUnderline);
    present();
    const std::optional<int> key = nextKey();
    if (!key) throw RunFailure(failure::kInputPastEndOfFile, caller);
    LineEditor::Outcome outcome;
    if (LineEditor::isCharacter(*key)) {
      // The characters typed ahead enter the line together, in groups.
      std::string group(1, static_cast<char>(*key));
      while (group.size() < LineEditor::kMaxGroup && !keys_.empty() &&
             LineEditor::isCharacter(keys_.front())) {
        group += static_cast<char>(keys_.front());
        keys_.pop_front();
      }
      outcome = editor_.typeCharacters(group);
    } else {
      outcome = editor_.pressKey(*key);
    }
    switch (outcome) {
      case LineEditor::Outcome::kChanged:
      case LineEditor::Outcome::kUnchanged:
        echo.show(editor_.line(), editor_.position());
        break;
      case LineEditor::Outcome::kBell:
        echo.show(editor_.line(), editor_.position());
        writeStandardOutput(std::string_view(&kBell, 1));
        break;
      case LineEditor::Outcome::kEnter:
        echo.finish(editor_.line(), editor_.position());
        present();
        if (!outputIsConsole_) finishRedirectedLine(editor_.line());
        return editor_.line();
      case LineEditor::Outcome::kBreak:
        echo.show(editor_.line(), editor_.position());
        screen_.hideCursor();
        present();
        throw RunBreak();
    }
  }
}

std::string Console::readFromInput(StepLocation caller) {
  // Without the keyboard the echo shows on the screen only when standard
  // output is the screen.
  std::optional<LineEcho> echo;
  if (outputIsConsole_) {
    echo.emplace(screen_);
    echo->start();
  }
  for (;;) {
    const int byte = terminal_.readInputByte();
    if (byte < 0) throw RunFailure(failure::kInputPastEndOfFile, caller);
    const LineEditor::Outcome outcome = editor_.pressKey(byte);
    if (outcome == LineEditor::Outcome::kBell) {
      writeStandardOutput(std::string_view(&kBell, 1));
    }
    if (outcome == LineEditor::Outcome::kEnter) {
      if (echo) {
        echo->finish(editor_.line(), editor_.position());
        present();
      } else {
        finishRedirectedLine(editor_.line());
      }
      return editor_.line();
    }
    if (echo) {
      echo->show(editor_.line(), editor_.position());
      screen_.hideCursor();
      present();
    }
    if (outcome == LineEditor::Outcome::kBreak) throw RunBreak();
  }
}

void Console::finishRedirectedLine(const std::string& line) {
  std::string bytes = line;
  bytes += "\r\n";
  terminal_.writeOutput(bytes);
}

std::optional<int> Console::nextKey() {
  while (keys_.empty()) {
    char buffer[256];
    const long count = terminal_.readKeys(buffer, sizeof buffer, -1);
    if (count < 0) return std::nullopt;
    if (count == 0) {
      handleEvents();
      continue;
    }
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
    takeDecodedKeys();
  }
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void Console::takeDecodedKeys() {
  for (;;) {
    while (const std::optional<Key> key = decoder_.next()) keys_.push_back(*key);
    if (!decoder_.waiting()) return;
    // The rest of a sequence comes at once or not at all.
    char buffer[256];
    const long count = terminal_.readKeys(buffer, sizeof buffer, kSequenceWaitMs);
    if (count > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
    } else {
      decoder_.expire();
    }
  }
}

void Console::handleEvents() {
  const TerminalEvents events = terminal_.takeEvents();
  if (!wroteScreen_) return;
  if (events.continued || events.resized) screen_.repaint();
  present();
}

void Console::discardKeys() {
  terminal_.discardKeys();
  decoder_ = KeyDecoder();
  keys_.clear();
}

void Console::waitForKey() {
  if (!inputIsConsole_) {
    (void)terminal_.readInputByte();
    return;
  }
  // A whole key: the rest of its escape sequence is read with it, so that
  // none of it is left for the shell.
  (void)nextKey();
}

void Console::present() {
  if (!hasScreen_) return;
  const std::string bytes = screen_.takeOutput();
  if (!bytes.empty()) terminal_.writeScreen(bytes);
  terminal_.setLeaveSequence(screen_.handBack().bytes());
}

}  // namespace quavrix
