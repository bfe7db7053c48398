// The one form of every line quavrix-play writes to standard error about
// what went wrong: its name, a colon, then the text.
#ifndef QUAVRIX_PLAYER_PLAYER_MESSAGE_H_
#define QUAVRIX_PLAYER_PLAYER_MESSAGE_H_

#include <string_view>

namespace quavrix {

inline constexpr std::string_view kPlayerName = "quavrix-play";

// Writes "quavrix-play: `text`" and a line feed to standard error.
void sayPlayerProblem(std::string_view text);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_PLAYER_MESSAGE_H_
