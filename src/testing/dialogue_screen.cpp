/*
 * Builds the steps of a scripted dialogue and plays them on a screen model, a transcript and an
 * interpreted test terminal. The step makers only fill in data; DialogueScreen::run acts on it,
 * sending events to the open reading if there is one. Each step ends in flush, which hands the
 * model's pending output to the terminal and compares the two, or just measures and drops it when
 * interpretation is off. screenDifference then compares the models of two separate runs.
 */
#include "testing/dialogue_screen.h"

#include <utility>

namespace quavrix {

DialogueStep DialogueStep::line(std::string text) {
  DialogueStep step;
  step.kind = Kind::kLine;
  step.text = std::move(text);
  return step;
}

DialogueStep DialogueStep::output(std::string bytes) {
  DialogueStep step;
  step.kind = Kind::kOutput;
  step.text = std::move(bytes);
  return step;
}

DialogueStep DialogueStep::read(ReplySession::Mode mode) {
  DialogueStep step;
  step.kind = Kind::kRead;
  step.mode = mode;
  return step;
}

// Leaves kind at its default, kEvent, as the other event makers below do.
DialogueStep DialogueStep::key(int key) {
  DialogueStep step;
  step.event = InputEvent::keyEvent(key);
  return step;
}

// The characters are kept in the step's text while the event is made without them; run sets them
// on its own copy of the event when the step is played.
DialogueStep DialogueStep::typedAhead(std::string characters) {
  DialogueStep step;
  step.text = std::move(characters);
  step.event = InputEvent::typedAhead("");
  return step;
}

DialogueStep DialogueStep::paste(std::string characters, bool begins, bool lacked) {
  DialogueStep step;
  step.text = std::move(characters);
  step.event = InputEvent::paste("", begins, lacked);
  return step;
}

DialogueStep DialogueStep::resize(int width, int height) {
  DialogueStep step;
  step.event = InputEvent::resize(TerminalSize{width, height});
  return step;
}

DialogueStep DialogueStep::resume() {
  DialogueStep step;
  step.event = InputEvent::resume();
  return step;
}

std::vector<DialogueStep> DialogueStep::keys(const std::string& text) {
  std::vector<DialogueStep> steps;
  // Without the cast, a byte such as 0xE9 would become key -23 instead of 233 where char is
  // signed.
  for (const char c : text) steps.push_back(key(static_cast<unsigned char>(c)));
  return steps;
}

DialogueScript withoutResizes(const DialogueScript& script) {
  DialogueScript rest;
  for (const DialogueStep& step : script) {
    // The step's kind is tested first because line, output and read steps also carry an event, a
    // default one that means nothing.
    if (step.kind == DialogueStep::Kind::kEvent && step.event.kind == InputEvent::Kind::kResize) {
      continue;
    }
    rest.push_back(step);
  }
  return rest;
}

// The terminal takes its size from the model rather than from the arguments, so screen_ must stay
// declared before terminal_: members are initialised in declaration order.
DialogueScreen::DialogueScreen(int width, int height, bool linuxConsole, bool interpret)
    : screen_(width, height, linuxConsole),
      terminal_(screen_.width(), screen_.height()),
      linuxConsole_(linuxConsole),
      interpret_(interpret) {
  screen_.enter();
  screen_.clear();
  // Sends the opening output now, so that lastOutputSize after the first step counts that step
  // alone; a mismatch here already sets error_.
  flush();
}

ReplySession::Outcome DialogueScreen::run(const DialogueStep& step) {
  using Outcome = ReplySession::Outcome;
  Outcome outcome = Outcome::kUnchanged;
  switch (step.kind) {
    case DialogueStep::Kind::kLine:
      screen_.writeText(step.text);
      screen_.lineBreak();
      transcript_.addLine(step.text);
      break;
    case DialogueStep::Kind::kOutput:
      for (const char c : step.text) screen_.writeStandardOutputByte(static_cast<unsigned char>(c));
      transcript_.addOutput(step.text);
      break;
    case DialogueStep::Kind::kRead:
      // Replaces a reading that is still open; the old session is destroyed before the new one is
      // built.
      session_.emplace(screen_, transcript_, paste_, step.mode);
      break;
    case DialogueStep::Kind::kEvent: {
      InputEvent event = step.event;
      if (event.kind == InputEvent::Kind::kTypedAhead || event.kind == InputEvent::Kind::kPaste) {
        event.characters = step.text;
      }
      // The terminal is replaced before flush, so that what the model sends in answer to the
      // resize lands on the new one. A size of 0 by 2 becomes a terminal of 1 by 3.
      if (event.kind == InputEvent::Kind::kResize) {
        // A terminal shows anything after a resize until it is painted.
        terminal_ =
            Ecma48TestTerminal(std::max(event.size.columns, 1), std::max(event.size.rows, 3));
        terminal_.scribble();
      }
      if (session_) {
        outcome = session_->feed(event);
        // The session only reports the bell; the byte 7 written here is what sounds it on the
        // terminal and lets flush count it.
        if (outcome == Outcome::kBell) screen_.writeStandardOutputByte(7);
        // Later events then take the branch below until the next kRead step.
        if (outcome == Outcome::kEnter || outcome == Outcome::kBreak) session_.reset();
      } else if (event.kind == InputEvent::Kind::kResize ||
                 event.kind == InputEvent::Kind::kContinue) {
        // Between readings the transcript handles the resize or continue itself; other events,
        // such as keys, are dropped and the step answers kUnchanged.
        transcript_.follow(screen_, event, [] {});
      }
      break;
    }
  }
  flush();
  return outcome;
}

void DialogueScreen::run(const DialogueScript& script) {
  for (const DialogueStep& step : script) run(step);
}

std::vector<std::string> rowsOf(const ScreenModel& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.height(); ++row) {
    std::string text = screen.rowTextForTesting(row);
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

void DialogueScreen::flush() {
  if (!interpret_) {
    // Measured before the output is dropped; dropping it keeps the next step's size from including
    // this one's.
    lastOutputSize_ = screen_.pendingOutput().size();
    screen_.encoder().forgetOutput();
    return;
  }
  const std::string output = screen_.takeOutputForTesting();
  // Counted as a difference because a resize replaces the terminal, while bells_ has to run on
  // across the whole script.
  const int bellsBefore = terminal_.bells();
  terminal_.feed(output);
  bells_ += terminal_.bells() - bellsBefore;
  lastOutputSize_ = output.size();
  // Once a difference is recorded no more comparisons are made, so the first one is not
  // overwritten by its consequences.
  if (error_.empty()) error_ = terminal_.differenceFrom(screen_, linuxConsole_);
}

std::string screenDifference(const ScreenModel& a, const ScreenModel& b) {
  // Has to come first: the loop below takes its row numbers from a's height and uses them on both
  // screens.
  if (a.width() != b.width() || a.height() != b.height()) return "the sizes differ";
  for (int row = 1; row <= a.height(); ++row) {
    if (a.rowTextForTesting(row) != b.rowTextForTesting(row)) {
      return "row " + std::to_string(row) + ": '" + a.rowTextForTesting(row) + "' against '" +
             b.rowTextForTesting(row) + "'";
    }
  }
  // Compared even while the cursor is hidden, unlike its shape.
  if (a.cursorRow() != b.cursorRow() || a.cursorColumn() != b.cursorColumn()) {
    return "cursor " + std::to_string(a.cursorRow()) + "," + std::to_string(a.cursorColumn()) +
           " against " + std::to_string(b.cursorRow()) + "," + std::to_string(b.cursorColumn());
  }
  if (a.cursorVisible() != b.cursorVisible()) return "the cursor's visibility differs";
  if (a.cursorVisible() && a.cursorShape() != b.cursorShape()) return "the cursor's shape differs";
  return "";
}

}  // namespace quavrix
