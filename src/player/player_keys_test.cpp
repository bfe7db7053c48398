/*
 * Checks the key table and the repeat cycle by value, with no terminal or player. The table also
 * holds keys that must do nothing, so a binding added by accident to one of those shows up.
 */
#include "player/player_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavrix {
namespace {

TEST(PlayerKeysTest, EachKeyHasItsCommand) {
  using enum PlayerCommandKind;
  struct Case {
    std::string name;
    // An int, so that character literals, the kKey constants and the bare control code 26 fit in
    // one column; the loop casts it to Key.
    int key;
    PlayerCommand command;
  };
  const std::vector<Case> kCases = {
      {"Space", ' ', {kPauseOrResume}},
      {"Left", kKeyLeft, {kSeek, -5}},
      {"Right", kKeyRight, {kSeek, 5}},
      {"Down", kKeyDown, {kSeek, -60}},
      {"Up", kKeyUp, {kSeek, 60}},
      {"Home", kKeyHome, {kSongStart}},
      {"n", 'n', {kNextSong}},
      {"N", 'N', {kNextSong}},
      {"Page Down", kKeyPageDown, {kNextSong}},
      {"p", 'p', {kPreviousSong}},
      {"P", 'P', {kPreviousSong}},
      {"Page Up", kKeyPageUp, {kPreviousSong}},
      {"9", '9', {kVolume, -10}},
      {"-", '-', {kVolume, -10}},
      {"0", '0', {kVolume, 10}},
      {"+", '+', {kVolume, 10}},
      {"l", 'l', {kCycleRepeat}},
      {"L", 'L', {kCycleRepeat}},
      {"q", 'q', {kQuit}},
      {"Q", 'Q', {kQuit}},
      {"Esc", kKeyEscape, {kQuit}},
      {"Ctrl+C", kKeyBreak, {kQuit}},
      {"Enter", kKeyEnter, {}},
      {"End", kKeyEnd, {}},
      {"Ctrl+Right", kKeyCtrlRight, {}},
      {"an Alt combination", kKeyOther, {}},
      {"x", 'x', {}},
      {"1", '1', {}},
      {"Ctrl+Z", 26, {}},
  };
  for (const Case& c : kCases) {
    const PlayerCommand command = commandForKey(static_cast<Key>(c.key));
    // Kind and amount are compared apart, each with the key's name, so a failure tells which key
    // and which half is wrong.
    EXPECT_EQ(command.kind, c.command.kind) << c.name;
    EXPECT_EQ(command.amount, c.command.amount) << c.name;
  }
}

// Three steps lead back to kOff, so pressing the key again and again reaches each mode.
TEST(PlayerKeysTest, RepeatCyclesOffSongAll) {
  EXPECT_EQ(nextRepeatMode(RepeatMode::kOff), RepeatMode::kSong);
  EXPECT_EQ(nextRepeatMode(RepeatMode::kSong), RepeatMode::kAll);
  EXPECT_EQ(nextRepeatMode(RepeatMode::kAll), RepeatMode::kOff);
}

}  // namespace
}  // namespace quavrix
