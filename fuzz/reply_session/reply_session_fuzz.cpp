// Feeds event streams to readings of the reply on screens of every size, as
// the console runs them, and checks that the line stays within its limits,
// that the cursor stands on the cell of the editing position and the cells
// shown hold the line's bytes, that an interpreted terminal shows what the
// model holds, and that after every resize the screen is exactly what a run
// begun at the new size shows after the same events.
//
// The input: a byte for the width, a byte for the height, then events: 0xFF k
// a key above 255; 0xFE n a group of the next characters; 0xFD n a piece of
// a paste; 0xFC w h a resize; 0xFB a continue; any other byte a key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/line_editor.h"
#include "console/reply_session.h"
#include "fuzz_check.h"
#include "platform/key.h"
#include "testing/dialogue_screen.h"

namespace {

using quavrix::DialogueScreen;
using quavrix::DialogueScript;
using quavrix::DialogueStep;
using quavrix::fuzzCheck;
using quavrix::LineEcho;
using quavrix::LineEditor;
using quavrix::ReplySession;
using quavrix::ScreenModel;

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void checkReading(const DialogueScreen& dialogue) {
  fuzzCheck(dialogue.error().empty(), "the terminal shows what the model holds");
  const ReplySession* session = dialogue.session();
  if (session == nullptr) return;
  const std::string& line = session->line();
  const std::size_t position = session->editorForTesting().position();
  fuzzCheck(line.size() <= LineEditor::kMaxLength, "line within 255 bytes");
  fuzzCheck(position <= line.size(), "position within the line");
  const ScreenModel& screen = dialogue.screen();
  const LineEcho::Place cursor = session->echoForTesting().placeOf(position);
  fuzzCheck(cursor.row >= 1 && cursor.row < screen.height(), "the cursor on rows 1 to H - 1");
  fuzzCheck(screen.cursorRow() == cursor.row && screen.cursorColumn() == cursor.column,
            "the cursor on the cell of the editing position");
  for (std::size_t i = 0; i < line.size(); ++i) {
    const LineEcho::Place place = session->echoForTesting().placeOf(i);
    if (place.row < 1 || place.row >= screen.height()) continue;
    fuzzCheck(screen.cell(place.row, place.column) == static_cast<unsigned char>(line[i]),
              "a cell shown holds the line's byte");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % 40;
  const int height = 1 + data[1] % 10;
  const bool linuxConsole = (data[0] & 0x80) != 0;
  DialogueScreen dialogue(width, height, linuxConsole);
  DialogueScript script = {DialogueStep::line("What filename?"), DialogueStep::read()};
  dialogue.run(script);

  std::size_t i = 2;
  while (i < size) {
    const std::uint8_t b = data[i++];
    DialogueStep step;
    if (b == 0xFF && i < size) {
      step = DialogueStep::key(quavrix::kKeyLeft +
                               data[i++] % (quavrix::kKeyOther - quavrix::kKeyLeft + 1));
    } else if ((b == 0xFE || b == 0xFD) && i < size) {
      const std::size_t wanted = 1 + data[i++] % (b == 0xFE ? quavrix::kMaxGroup : 64);
      std::string characters;
      while (characters.size() < wanted && i < size) {
        const std::uint8_t c = data[i++];
        if (b == 0xFE ? quavrix::isCharacter(c) : c >= 32) characters += static_cast<char>(c);
      }
      if (characters.empty()) continue;
      step = b == 0xFE ? (characters.size() == 1
                              ? DialogueStep::key(static_cast<unsigned char>(characters[0]))
                              : DialogueStep::typedAhead(characters))
                       : DialogueStep::paste(characters, (wanted & 1) != 0, (wanted & 2) != 0);
    } else if (b == 0xFC && i + 1 < size) {
      step = DialogueStep::resize(1 + data[i] % 50, 1 + data[i + 1] % 12);
      i += 2;
    } else if (b == 0xFB) {
      step = DialogueStep::resume();
    } else {
      step = DialogueStep::key(b);
    }
    script.push_back(step);
    const ReplySession::Outcome outcome = dialogue.run(step);
    checkReading(dialogue);
    if (step.event.kind == quavrix::InputEvent::Kind::kResize) {
      DialogueScreen begun(step.event.size.columns, step.event.size.rows, linuxConsole, false);
      begun.run(quavrix::withoutResizes(script));
      const std::string difference = quavrix::screenDifference(dialogue.screen(), begun.screen());
      if (!difference.empty()) fail("resized and begun at the new size differ", difference);
    }
    if (outcome == ReplySession::Outcome::kEnter) {
      fuzzCheck(dialogue.screen().cursorColumn() == 1, "next text starts in column 1");
      script.push_back(DialogueStep::line("Redo from start"));
      script.push_back(DialogueStep::read());
    } else if (outcome == ReplySession::Outcome::kBreak) {
      script.push_back(DialogueStep::output("*Break*\r\n"));
      script.push_back(DialogueStep::read());
    } else {
      continue;
    }
    dialogue.run(script[script.size() - 2]);
    dialogue.run(script.back());
    checkReading(dialogue);
  }
  return 0;
}
