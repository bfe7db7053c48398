/*
 * Enters a paste piece by piece, carrying between calls whether the rest is dropped and whether
 * the bell has rung.
 */
#include "console/paste.h"

#include "console/line_editor.h"

namespace quavrix {

EditOutcome Paste::enter(LineEditor& editor, const InputEvent& piece) {
  using Outcome = EditOutcome;
  if (piece.pasteBegins) dropping_ = belled_ = false;
  if (dropping_) return Outcome::kUnchanged;
  const std::size_t entered = editor.enterAsManyAs(piece.characters);
  dropping_ = entered < piece.characters.size();
  const bool refused = dropping_ || piece.pasteLacked;
  if (!refused || belled_) return entered > 0 ? Outcome::kChanged : Outcome::kUnchanged;
  belled_ = true;
  // The bell takes precedence over kChanged, even when characters were entered.
  return Outcome::kBell;
}

}  // namespace quavrix
