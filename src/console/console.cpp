#include "console/console.h"

#include <algorithm>
#include <array>
#include <new>

#include "console/line_editor.h"
#include "platform/cp437.h"
#include "platform/terminal_controls.h"
#include "run_break.h"

namespace quavrix {
namespace {

ScreenModel modelFor(const Terminal& terminal) {
  const TerminalSize size = terminal.screenSize();
  return ScreenModel(size.columns, size.rows, terminal.isLinuxConsole());
}

constexpr char kBell = 7;

}  // namespace

Console::Console(Terminal& terminal)
    : terminal_(terminal), overflow_(terminal), screen_(modelFor(terminal)), keys_(terminal) {
  screen_.encoder().setOverflow(overflow_);
}

void Console::open() {
  inputIsConsole_ = terminal_.inputIsTerminal();
  outputIsConsole_ = terminal_.outputIsTerminal();
  hasScreen_ = terminal_.hasScreen();
  keys_.readKeyboard(inputIsConsole_);
  // Raw mode whenever the run has a screen: the keys of the terminal never
  // interrupt a step, and keys typed while the reply comes from standard
  // input neither reach the screen nor end the run.
  terminal_.takeOver();
  // Keys typed before the start would have to be read to get at the
  // answers, and those after the reply's Enter belong to the shell: with
  // keys waiting the terminal is not asked. The Linux console takes ESC P
  // for a palette and tells neither setting.
  if (inputIsConsole_ && hasScreen_ && !terminal_.keysTypedBefore() &&
      !terminal_.isLinuxConsole()) {
    askTerminal();
  }
}

void Console::askTerminal() {
  terminal_.writeScreen(terminal_controls::kStartQuestions);
  keys_.awaitAnswers(terminal_controls::kAnswerWaitMs);
  for (std::size_t i = 0; i < keys_.answerCount(); ++i) {
    screen_.takeTerminalSetting(keys_.answer(i));
  }
}

void Console::restore() {
  if (wroteScreen_) {
    screen_.handBack();
    present();
  }
  terminal_.handBack();
}

void Console::clearScreen() {
  if (!hasScreen_) return;
  screen_.enter();
  screen_.clear();
  transcript_.clear();
  wroteScreen_ = true;
  present();
}

void Console::writeLine(std::string_view text) {
  followTerminal();
  if (outputIsConsole_) {
    screen_.writeText(text);
    screen_.lineBreak();
    transcript_.addLine(text);
    present();
    return;
  }
  // The line and its end in one write, without taking memory; a line longer
  // than any of the dialogue's goes in two.
  std::array<char, 256> line;
  if (text.size() > line.size() - 2) {
    terminal_.writeOutput(text);
    terminal_.writeOutput("\r\n");
    return;
  }
  std::copy(text.begin(), text.end(), line.begin());
  line[text.size()] = '\r';
  line[text.size() + 1] = '\n';
  terminal_.writeOutput(std::string_view(line.data(), text.size() + 2));
}

void Console::writeStandardOutput(std::string_view bytes) {
  if (!outputIsConsole_) {
    terminal_.writeOutput(bytes);
    return;
  }
  followTerminal();
  // Standard output is the screen: the model writes the bytes, so that it
  // knows where they leave the cursor and no byte reaches the terminal raw.
  for (const char byte : bytes) screen_.writeStandardOutputByte(static_cast<unsigned char>(byte));
  transcript_.addOutput(bytes);
  present();
}

ReplySession::Mode Console::readingMode() const {
  if (inputIsConsole_) return ReplySession::Mode::kKeyboard;
  // Without the keyboard the echo shows on the screen only when standard
  // output is the screen.
  return outputIsConsole_ ? ReplySession::Mode::kInputShown : ReplySession::Mode::kInputUnseen;
}

std::string Console::readLine(CallSite call) {
  const StepLocation caller = stepLocationOf(call);
  followTerminal();
  ReplySession session(screen_, transcript_, keys_.paste(), readingMode());
  present();
  for (;;) {
    const InputEvent event = keys_.next();
    if (event.kind == InputEvent::Kind::kEnd) {
      screen_.hideCursor();
      screen_.setBracketedPaste(false);
      present();
      throw RunFailure(failure::kInputPastEndOfFile, caller);
    }
    if (event.kind == InputEvent::Kind::kContinue) screen_.encoder().continued();
    switch (session.feed(event)) {
      case ReplySession::Outcome::kBell:
        ringBell();
        break;
      case ReplySession::Outcome::kEnter:
        present();
        if (!outputIsConsole_) writeRedirectedReply(session.line());
        return session.line();
      case ReplySession::Outcome::kBreak:
        present();
        throw RunBreak();
      case ReplySession::Outcome::kChanged:
      case ReplySession::Outcome::kUnchanged:
        break;
    }
    present();
  }
}

void Console::ringBell() {
  if (outputIsConsole_) {
    screen_.writeStandardOutputByte(kBell);
  } else {
    terminal_.writeOutput(std::string_view(&kBell, 1));
  }
}

void Console::writeRedirectedReply(std::string_view line) {
  // The reply as text for the host: each byte from 128 as its character in
  // UTF-8, so that a log of the dialogue reads as what was typed.
  std::array<char, LineEditor::kMaxLength * 3 + 2> bytes;
  std::size_t length = 0;
  for (const char c : line.substr(0, LineEditor::kMaxLength)) {
    for (const char part : cp437Text(static_cast<unsigned char>(c))) bytes[length++] = part;
  }
  bytes[length++] = '\r';
  bytes[length++] = '\n';
  terminal_.writeOutput(std::string_view(bytes.data(), length));
}

void Console::follow(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::kContinue) screen_.encoder().continued();
  if (!wroteScreen_) return;
  // Only a screen larger than any before takes memory. Without it the
  // dialogue goes on in the layout it had, as a reply being typed does, and
  // the end of a run, which follows resizes too, can always be written.
  transcript_.follow(screen_, event, [] {});
  present();
}

void Console::followTerminal() {
  if (const std::optional<InputEvent> event = keys_.terminalEvent()) follow(*event);
}

void Console::discardKeys() {
  keys_.discard();
}

void Console::waitForKey() {
  for (;;) {
    InputEvent event;
    try {
      event = keys_.nextKey();
    } catch (const std::bad_alloc&) {
      // The key prompt belongs to the end of a run, which nothing may
      // interrupt; the key that came answers it all the same.
      return;
    }
    if (event.kind != InputEvent::Kind::kResize && event.kind != InputEvent::Kind::kContinue) {
      return;
    }
    follow(event);
  }
}

void Console::present() {
  if (!hasScreen_) return;
  const std::string_view bytes = screen_.pendingOutput();
  if (!bytes.empty()) terminal_.writeScreen(bytes);
  screen_.encoder().forgetOutput();
  terminal_.setHandBackBytes(screen_.handBackBytes());
}

}  // namespace quavrix
