// One run of the live player over a terminal and a sound device that it is
// given: one wait over the keys and the device's room to write, songs
// rendered a block at a time into the room there is, never a write that
// waits, so that a key acts at once. Time, for the display and the keys, is
// the sound's own: what the device has played.
#ifndef QUAVRIX_PLAYER_LIVE_SESSION_H_
#define QUAVRIX_PLAYER_LIVE_SESSION_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

  // Plays the songs, at options.render.volume. Returns the exit status: 0
  // when they were played or the user quit, 1 when the sound device could
  // not be opened or failed (error() then says why).
  [[nodiscard]] int run();

  // Returns why run() returned 1: the device and what went wrong with it.
  const std::string& error() const { return error_; }

 private:
  // A song whose samples have gone to the device, from sample `start` of
  // what the device was given since it was last emptied; its sample `from`
  // went there.
  struct Segment {
    std::uint64_t start = 0;
    std::uint64_t from = 0;
    int entry = 0;         // the index in songs_
    RenderOptions render;  // its startTick: the ticks of the songs played before it in a row
    std::unique_ptr<SongStream> stream;
  };

  void play();
  // Renders the songs into `room` samples of the device, a block at a
  // time. Returns false when the playing is over: the last song out, or the
  // device failed.
  bool fill(long room);
  // Returns the entry that plays after `entry` has played out, as the
  // repeat mode says (an `empty` song, one without a sample, is not
  // repeated); -1 for none.
  int following(int entry, bool empty) const;
  // Returns the message of the device's failure `what` ("failed"), naming
  // the device.
  std::string deviceProblem(std::string_view what) const;
  // Starts entry `entry` of songs_ from its sample `sample`, with the device
  // emptied; `render` as the song's stream is to have it.
  void jumpTo(int entry, std::uint64_t sample, const RenderOptions& render);
  // Starts entry `entry` from its start, as a song played alone.
  void startSong(int entry);
  // Waits at most `timeoutMs` for keys, and for the device when `device`,
  // then does what the keys say.
  void readKeys(int timeoutMs, bool device);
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

  std::deque<Segment> segments_;  // front: the song heard; back: the one rendered
  int volume_ = 100;              // percent
  RepeatMode repeat_ = RepeatMode::kOff;
  std::uint64_t written_ = 0;              // samples given to the device since it was emptied
  std::optional<std::uint64_t> pausedAt_;  // the samples heard when paused
  bool quit_ = false;
  std::uint64_t lastRefresh_ = 0;  // written_ at the last refresh
  bool entered_ = false;           // the screen has been taken
  std::vector<std::int16_t> block_;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_LIVE_SESSION_H_
