// For tests and fuzz targets: the dialogue on a screen model as the console
// runs it, driven by a script of steps (lines, standard output, readings of
// the reply fed events), with an interpreted terminal that must show what the
// model holds after every step. Runs of the same script can be compared: the
// rule for resizes is that a run resized on the way ends showing exactly what
// a run begun at the new size shows.
#ifndef QUAVRIX_TESTING_DIALOGUE_SCREEN_H_
#define QUAVRIX_TESTING_DIALOGUE_SCREEN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "console/input_event.h"
#include "console/paste.h"
#include "console/reply_session.h"
#include "console/screen_model.h"
#include "console/screen_transcript.h"
#include "testing/ecma48_test_terminal.h"

namespace quavrix {

// Returns rows 1 to H of `screen`, each without its trailing blanks.
std::vector<std::string> rowsOf(const ScreenModel& screen);

struct DialogueStep {
  enum class Kind { kLine, kOutput, kRead, kEvent };

  Kind kind = Kind::kEvent;
  std::string text;  // kLine, kOutput: the text; kEvent: the event's characters
  InputEvent event;  // kEvent, its characters taken from `text`
  ReplySession::Mode mode = ReplySession::Mode::kKeyboard;  // kRead

  // A line of the dialogue.
  static DialogueStep line(std::string text);
  // Bytes to standard output, which is the screen.
  static DialogueStep output(std::string bytes);
  // The beginning of a reading of the reply.
  static DialogueStep read(ReplySession::Mode mode = ReplySession::Mode::kKeyboard);
  static DialogueStep key(int key);
  static DialogueStep typedAhead(std::string characters);
  static DialogueStep paste(std::string characters, bool begins, bool lacked = false);
  static DialogueStep resize(int width, int height);
  static DialogueStep resume();
  // A kKey step for each byte of `text`.
  static std::vector<DialogueStep> keys(const std::string& text);
};

using DialogueScript = std::vector<DialogueStep>;

// Returns `script` without its resizes: what a run begun at the final size
// is fed.
DialogueScript withoutResizes(const DialogueScript& script);

class DialogueScreen {
 public:
  // A cleared screen of `width` by `height`, as the dialogue begins.
  // `interpret`: whether the terminal interprets what is sent and is
  // compared with the model after every step (a run that is only compared
  // with another can do without).
  DialogueScreen(int width, int height, bool linuxConsole = false, bool interpret = true);

  // Runs `step`. Returns what the reading answered; kUnchanged for a step
  // outside a reading. After kEnter or kBreak the reading is over.
  ReplySession::Outcome run(const DialogueStep& step);
  // Runs every step of `script`.
  void run(const DialogueScript& script);

  const ScreenModel& screen() const { return screen_; }
  const Ecma48TestTerminal& terminal() const { return terminal_; }
  // Returns the reading under way, if any.
  const ReplySession* session() const { return session_ ? &*session_ : nullptr; }
  // Returns the first way in which the terminal showed other than the model
  // after a step, or "" when it never did.
  const std::string& error() const { return error_; }
  // Returns the bytes sent to the terminal by the last step.
  std::size_t lastOutputSize() const { return lastOutputSize_; }
  // Returns the bells rung so far.
  int bells() const { return bells_; }
  // Returns rows 1 to H, each without its trailing blanks.
  std::vector<std::string> rows() const { return rowsOf(screen_); }

 private:
  void flush();

  ScreenModel screen_;
  ScreenTranscript transcript_;
  Ecma48TestTerminal terminal_;
  bool linuxConsole_;
  bool interpret_;
  Paste paste_;
  std::optional<ReplySession> session_;
  std::string error_;
  std::size_t lastOutputSize_ = 0;
  int bells_ = 0;
};

// Returns "" when `a` and `b` show the same (every cell, the cursor, its
// visibility and, while visible, its shape), else the first difference.
std::string screenDifference(const ScreenModel& a, const ScreenModel& b);

}  // namespace quavrix

#endif  // QUAVRIX_TESTING_DIALOGUE_SCREEN_H_
