// One run of the live player over a terminal and a sound device that it is
// given: songs rendered a block at a time and written to the device, the
// keys read and the screen refreshed between blocks. Time, for the display
// and the keys, is the sound's own: what the device has played.
#ifndef QUAVRIX_PLAYER_LIVE_SESSION_H_
#define QUAVRIX_PLAYER_LIVE_SESSION_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/sound_output.h"
#include "platform/terminal.h"
#include "player/live_player.h"
#include "player/player_keys.h"
#include "player/player_screen.h"
#include "player/song_stream.h"

namespace quavrix {

class LiveSession {
 public:
  using StreamMaker =
      std::function<std::unique_ptr<SongStream>(const ZzmSong&, const RenderOptions&)>;

  // How often the screen follows the music, at most: 20 refreshes a second.
  static constexpr int kRefreshesPerSecond = 20;
  // "Previous" goes back to the song's own start after this much of it.
  static constexpr double kRestartSeconds = 2.0;

  // REQUIRES: `file`, `songs`, `terminal` and `sound` outlive the session;
  // every entry of `songs` indexes file.songs.
  LiveSession(const ZzmFile& file, std::span<const int> songs, const LiveOptions& options,
              Terminal& terminal, SoundOutput& sound, StreamMaker makeStream);

  // Plays the songs. Returns the exit status: 0 when they were played or
  // the user quit, 1 when the sound device could not be opened or failed
  // (error() then says why).
  [[nodiscard]] int run();

  // Returns why run() returned 1: the reason, without the file's name.
  const std::string& error() const { return error_; }

 private:
  // A song whose samples have gone to the device, from sample `start` of
  // what the device was given since it was last emptied.
  struct Segment {
    std::uint64_t start = 0;
    int entry = 0;         // the index in songs_
    RenderOptions render;  // its startTick: the ticks of the songs played before it in a row
    std::unique_ptr<SongStream> stream;
  };

  void play();
  // Starts entry `entry` of songs_ afresh, with the device emptied.
  void jumpTo(int entry);
  // Reads the keys that are there (waiting at most `timeoutMs`) and does
  // what they say.
  void readKeys(int timeoutMs);
  void act(PlayerCommand command);
  // Takes the terminal's resizes and continues.
  void followTerminal();
  // Returns the segment heard now and the samples heard of it, forgetting
  // the segments heard to their end.
  Segment& heardSegment(std::uint64_t& samples);
  // Returns the samples heard since the device was last emptied.
  std::uint64_t heardSample();
  const ZzmSong& song(int entry) const;
  // Sends the screen for the present moment; `force`: even when too little
  // time has passed since the last refresh.
  void refresh(bool force);

  const ZzmFile& file_;
  std::span<const int> songs_;
  const LiveOptions& options_;
  Terminal& terminal_;
  SoundOutput& sound_;
  StreamMaker makeStream_;

  bool display_ = false;
  bool keys_ = false;
  std::string error_;
  KeyDecoder decoder_;
  std::optional<std::uint64_t> sequenceSince_;  // written_ when a key sequence began
  std::optional<PlayerScreen> screen_;
  std::vector<PlayerView::Song> list_;

  std::deque<Segment> segments_;           // front: the song heard; back: the one rendered
  int next_ = 0;                           // the entry rendered after the back segment
  std::uint64_t written_ = 0;              // samples given to the device since it was emptied
  std::optional<std::uint64_t> pausedAt_;  // the samples heard when paused
  bool quit_ = false;
  std::uint64_t lastRefresh_ = 0;  // written_ at the last refresh
  bool entered_ = false;           // the screen has been taken
  std::vector<std::int16_t> block_;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_LIVE_SESSION_H_
