/*
 * Puts the player's name before each problem it reports.
 */
#include "player/player_message.h"

#include "platform/host_io.h"

namespace quavrix {

void sayPlayerProblem(std::string_view text) {
  sayOnStandardError(kPlayerName, text);
}

}  // namespace quavrix
