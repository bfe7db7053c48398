#include "player/player_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavrix {
namespace {

TEST(PlayerKeysTest, EachKeyHasItsCommand) {
  struct Case {
    std::string name;
    int key;
    PlayerCommand command;
  };
  const std::vector<Case> kCases = {
      {"Space", ' ', PlayerCommand::kPauseOrResume},
      {"n", 'n', PlayerCommand::kNextSong},
      {"N", 'N', PlayerCommand::kNextSong},
      {"Right", kKeyRight, PlayerCommand::kNextSong},
      {"p", 'p', PlayerCommand::kPreviousSong},
      {"P", 'P', PlayerCommand::kPreviousSong},
      {"Left", kKeyLeft, PlayerCommand::kPreviousSong},
      {"q", 'q', PlayerCommand::kQuit},
      {"Q", 'Q', PlayerCommand::kQuit},
      {"Esc", kKeyEscape, PlayerCommand::kQuit},
      {"Ctrl+C", kKeyBreak, PlayerCommand::kQuit},
      {"Enter", kKeyEnter, PlayerCommand::kNone},
      {"Up", kKeyUp, PlayerCommand::kNone},
      {"Ctrl+Right", kKeyCtrlRight, PlayerCommand::kNone},
      {"an Alt combination", kKeyOther, PlayerCommand::kNone},
      {"x", 'x', PlayerCommand::kNone},
      {"Ctrl+Z", 26, PlayerCommand::kNone},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(commandForKey(static_cast<Key>(c.key)), c.command) << c.name;
  }
}

}  // namespace
}  // namespace quavrix
