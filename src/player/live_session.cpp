/*
 * Plays a list of songs through a sound device while reading keys and keeping a terminal screen
 * current, all in one loop. run() opens the device, takes the terminal and enters play(), whose
 * passes take terminal events, fill the device, read keys and refresh the screen. fill() appends
 * songs to the back of segments_, and heardSegment() drops them from the front as the device
 * catches up. Positions count samples since the device was last emptied, so written_, segments_
 * and pausedAt_ have to be reset together, as jumpTo() does. play() starts a song before its loop
 * because fill() and refresh() need a segment.
 */
#include "player/live_session.h"

#include <algorithm>

#include "platform/terminal_controls.h"
#include "player/song_analysis.h"
#include "player/volume.h"

namespace quavrix {
namespace {

// Hands the terminal back however the run ends.
class TerminalHold {
 public:
  // The hand-back bytes are registered before takeOver(), so they are in place from the moment the
  // terminal is held.
  TerminalHold(Terminal& terminal, bool display, bool keys)
      : terminal_(terminal), display_(display), held_(display || keys) {
    if (!held_) return;
    if (display_) {
      static_assert(PlayerScreen::handBackBytes().size() <= Terminal::kMaxHandBackBytes);
      Terminal::HandBack bytes;
      bytes.append(PlayerScreen::handBackBytes());
      terminal_.setHandBackBytes(bytes);
    }
    terminal_.takeOver();
  }
  // The closing bytes go out while the terminal is still held. With keys but no display they are
  // left out, so nothing reaches redirected output.
  ~TerminalHold() {
    if (!held_) return;
    if (display_) terminal_.writeScreen(PlayerScreen::handBackBytes());
    terminal_.handBack();
  }
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;

 private:
  Terminal& terminal_;
  bool display_;
  bool held_;
};

// Closes the device however the run ends.
class SoundHold {
 public:
  explicit SoundHold(SoundOutput& sound) : sound_(sound) {}
  ~SoundHold() { sound_.close(); }
  SoundHold(const SoundHold&) = delete;
  SoundHold& operator=(const SoundHold&) = delete;

 private:
  SoundOutput& sound_;
};

}  // namespace

// The options are held by reference and read throughout run(), so they must outlive the session
// too.
LiveSession::LiveSession(const ZzmFile& file, std::span<const int> songs,
                         const LiveOptions& options, Terminal& terminal, SoundOutput& sound,
                         StreamMaker makeStream)
    : file_(file),
      songs_(songs),
      options_(options),
      terminal_(terminal),
      sound_(sound),
      makeStream_(std::move(makeStream)) {}

int LiveSession::run() {
  if (songs_.empty()) return 0;
  // The device is opened before the terminal is touched, so a failure here leaves the screen as it
  // was.
  error_ = sound_.open(options_.device, options_.render.rate);
  if (!error_.empty()) return 1;
  SoundHold soundHold(sound_);

  display_ = terminal_.outputIsTerminal();
  keys_ = terminal_.hasKeyboard();
  if (display_) {
    for (const int index : songs_) {
      const ZzmSong& song = file_.songs[static_cast<std::size_t>(index)];
      // This stream serves to measure the song and is then dropped: 24,000 samples at a rate of
      // 8,000 list as 3 seconds.
      const std::unique_ptr<SongStream> stream = makeStream_(song, options_.render);
      list_.push_back(
          {song.number, song.title, static_cast<double>(stream->length()) / options_.render.rate});
    }
    screen_.emplace(terminal_.screenSize());
  }
  // Declared after soundHold and so destroyed before it: the terminal is handed back first, then
  // the device is closed.
  TerminalHold terminalHold(terminal_, display_, keys_);
  play();
  return error_.empty() ? 0 : 1;
}

void LiveSession::play() {
  // At least one sample, because with an empty block the loop in fill() would never use up its
  // room.
  block_.resize(std::max<std::size_t>(sound_.blockSamples(), 1));
  volume_ = std::clamp(options_.render.volume, 0, kFullVolume);
  startSong(0);
  while (!quit_) {
    followTerminal();
    bool device = false;
    if (!pausedAt_) {
      const long room = sound_.room();
      if (room == SoundOutput::kFailed) {
        error_ = deviceProblem("stopped taking sound");
        return;
      }
      // Room for a block is written at once; less waits for more, which
      // the device tells in the same wait as the keys.
      if (room >= static_cast<long>(block_.size())) {
        if (!fill(room)) return;
      } else {
        device = true;
      }
    }
    if (keys_ || device) {
      // An unfinished key sequence gets the short escape wait. Otherwise a paused player waits
      // without limit, one that has just filled the device merely polls, and one short of room
      // waits at most 50 ms.
      const int timeout = decoder_.waiting() ? terminal_controls::kEscapeWaitMs
                          : !device          ? (pausedAt_ ? -1 : 0)
                                             : 1000 / kRefreshesPerSecond;
      readKeys(timeout, device);
    }
    if (quit_) break;
    refresh(false);
  }
  // Quitting silences what is still queued.
  sound_.discard();
}

bool LiveSession::fill(long room) {
  while (room >= static_cast<long>(block_.size())) {
    // A song that ends exactly on a block boundary gives a count of 0 on the next pass, which
    // moves on to the next song without a write.
    Segment& back = segments_.back();
    const std::size_t count = back.stream->render(block_);
    if (count > 0) {
      const std::span<std::int16_t> samples(block_.data(), count);
      applyVolume(samples, volume_);
      if (!sound_.write(samples)) {
        error_ = deviceProblem("failed");
        return false;
      }
      written_ += count;
      room -= static_cast<long>(count);
    }
    if (count < block_.size()) {
      // The songs follow each other without a gap: the next one's first
      // samples go to the device right after the last ones of this one,
      // its notes on the grid of the ticks played before it.
      const int next = following(back.entry, back.stream->length() == 0);
      if (next < 0) {
        // drain() gives no result here, so the room is asked for afterwards to tell a finished
        // song from a stalled device.
        sound_.drain();
        if (sound_.room() == SoundOutput::kFailed) error_ = deviceProblem("stopped taking sound");
        return false;
      }
      RenderOptions render = back.render;
      // The ticks add up along the row: after songs of 21 and 35 ticks the third starts at tick
      // 56.
      render.startTick += analyzeSong(song(back.entry)).ticks;
      segments_.push_back({written_, 0, next, render, makeStream_(song(next), render)});
    }
  }
  return true;
}

std::string LiveSession::deviceProblem(std::string_view what) const {
  return "the sound device \"" + (options_.device.empty() ? "default" : options_.device) + "\" " +
         std::string(what);
}

// With three songs, entry 2 is followed by 0 when all repeat and by -1 when repeat is off.
int LiveSession::following(int entry, bool empty) const {
  // A song without a sample has nothing to repeat.
  if (repeat_ == RepeatMode::kSong && !empty) return entry;
  if (entry + 1 < static_cast<int>(songs_.size())) return entry + 1;
  return repeat_ == RepeatMode::kAll ? 0 : -1;
}

const ZzmSong& LiveSession::song(int entry) const {
  return file_.songs[static_cast<std::size_t>(songs_[static_cast<std::size_t>(entry)])];
}

void LiveSession::startSong(int entry) {
  RenderOptions render = options_.render;
  render.startTick = 0;
  jumpTo(entry, 0, render);
}

void LiveSession::jumpTo(int entry, std::uint64_t sample, const RenderOptions& render) {
  // Nothing has been written before the first song, so there is nothing to discard then.
  if (!segments_.empty()) sound_.discard();
  segments_.clear();
  written_ = 0;
  segments_.push_back({0, sample, entry, render, makeStream_(song(entry), render)});
  segments_.back().stream->seek(sample);
  // A jump while paused stays paused: the heard position restarts at 0 with the new count, and the
  // emptied device is paused again.
  if (pausedAt_) {
    pausedAt_ = 0;
    sound_.pause();
  }
  refresh(true);
}

void LiveSession::readKeys(int timeoutMs, bool device) {
  char bytes[64];
  const std::span<char> keys = keys_ ? std::span<char>(bytes) : std::span<char>();
  const std::span<PollDescriptor> others =
      device ? sound_.pollDescriptors() : std::span<PollDescriptor>();
  const long count = terminal_.readKeysOrReady(keys, timeoutMs, others);
  if (!keys_) return;
  if (count < 0) {
    // The terminal has gone: nothing can steer the player any more, so it
    // plays on to the end.
    keys_ = false;
    // The command toggles, so it is sent only when paused; otherwise it would stop the music for
    // good.
    if (pausedAt_) act({PlayerCommandKind::kPauseOrResume});
    return;
  }
  if (count > 0) decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
  const auto takeKeys = [&] {
    while (!quit_) {
      const std::optional<Key> key = decoder_.next();
      if (!key) break;
      act(commandForKey(*key));
    }
  };
  takeKeys();
  if (quit_ || !decoder_.waiting()) {
    sequenceSince_.reset();
    return;
  }
  // The escape wait is measured in samples written: 50 ms at a rate of 8,000 is 400 samples.
  const auto waitSamples =
      static_cast<std::uint64_t>(options_.render.rate) * terminal_controls::kEscapeWaitMs / 1000;
  // A jump sets written_ back to 0, which would make the difference below wrap, so the wait then
  // starts over.
  if (!sequenceSince_ || written_ < *sequenceSince_) sequenceSince_ = written_;
  // Paused, the wait for the rest was a timed read that found nothing.
  const bool timedOut = pausedAt_ && timeoutMs > 0 && count == 0;
  if (timedOut || written_ - *sequenceSince_ >= waitSamples) {
    decoder_.expire();
    sequenceSince_.reset();
    takeKeys();
  }
}

void LiveSession::act(PlayerCommand command) {
  using enum PlayerCommandKind;
  const int songCount = static_cast<int>(songs_.size());
  std::uint64_t samples = 0;
  switch (command.kind) {
    case kNone:
      return;
    case kPauseOrResume:
      if (pausedAt_) {
        pausedAt_.reset();
        sound_.resume();
      } else {
        // The position is taken before pausedAt_ is set, since heardSample() returns the stored
        // value from then on.
        pausedAt_ = heardSample();
        sound_.pause();
      }
      refresh(true);
      return;
    case kSeek: {
      const Segment& segment = heardSegment(samples);
      const auto step = static_cast<std::int64_t>(command.amount) * options_.render.rate;
      const auto target = static_cast<std::int64_t>(samples) + step;
      // The sign is tested before the cast, as a negative target would turn into a huge unsigned
      // one. Back 40,000 from sample 8,160 gives -31,840, which is raised to 0 below.
      if (target >= 0 && static_cast<std::uint64_t>(target) >= segment.stream->length()) {
        act({kNextSong});  // past the song's end, as when it has played out
        return;
      }
      // A copy, because jumpTo() clears segments_ and a reference into the segment would dangle
      // while the new stream is made.
      const RenderOptions render = segment.render;
      jumpTo(segment.entry, static_cast<std::uint64_t>(std::max<std::int64_t>(target, 0)), render);
      return;
    }
    case kSongStart: {
      const Segment& segment = heardSegment(samples);
      const RenderOptions render = segment.render;
      jumpTo(segment.entry, 0, render);
      return;
    }
    // A skip leaves a repeated song as well: the repeat mode matters only after the last entry,
    // where either repeat wraps to the first.
    case kNextSong: {
      const int entry = heardSegment(samples).entry;
      if (entry + 1 < songCount) {
        startSong(entry + 1);
      } else if (repeat_ == RepeatMode::kOff) {
        quit_ = true;  // past the last song, as when it has played out
      } else {
        startSong(0);
      }
      return;
    }
    case kPreviousSong: {
      const Segment& segment = heardSegment(samples);
      const auto restartSamples =
          static_cast<std::uint64_t>(kRestartSeconds * options_.render.rate);
      // At a rate of 8,000 the limit is 16,000 samples: at 24,160 the song restarts, at 8,160 the
      // one before it plays. From the first entry a repeat mode wraps to the last.
      if (samples > restartSamples) {
        const RenderOptions render = segment.render;
        jumpTo(segment.entry, 0, render);
      } else if (segment.entry > 0 || repeat_ == RepeatMode::kOff) {
        startSong(std::max(segment.entry - 1, 0));
      } else {
        startSong(songCount - 1);
      }
      return;
    }
    case kVolume:
      volume_ = std::clamp(volume_ + command.amount, 0, kFullVolume);
      refresh(true);
      return;
    case kCycleRepeat:
      // fill() reads the mode when a song has been rendered out, so a following song already
      // queued still plays.
      repeat_ = nextRepeatMode(repeat_);
      refresh(true);
      return;
    case kQuit:
      quit_ = true;
      return;
  }
}

void LiveSession::followTerminal() {
  const TerminalEvents events = terminal_.takeEvents();
  if (!events.any() || !display_) return;
  // After a stop the terminal was handed back: it is taken again.
  if (events.continued) entered_ = false;
  // The size is read again after a continue too, as the window may have changed during the stop.
  screen_->resize(terminal_.screenSize());
  refresh(true);
}

std::uint64_t LiveSession::heardSample() {
  if (pausedAt_) return *pausedAt_;
  // With 10,560 written and 2,400 still queued, 8,160 have been heard. The minimum keeps a delay
  // larger than written_ from wrapping below zero.
  return written_ - std::min(sound_.delay(), written_);
}

// Needs at least one segment and keeps the last, even when it is heard out. Dropping segments ends
// references to them, so none may be held across a call.
LiveSession::Segment& LiveSession::heardSegment(std::uint64_t& samples) {
  const std::uint64_t heard = heardSample();
  while (segments_.size() > 1 && segments_[1].start <= heard) segments_.pop_front();
  Segment& segment = segments_.front();
  // After a seek to sample 120,160, 480 samples heard give 120,640. A reading that falls back
  // before the segment's start counts as none heard.
  samples = segment.from + (heard >= segment.start ? heard - segment.start : 0);
  return segment;
}

void LiveSession::refresh(bool force) {
  if (!display_) return;
  // The samples written tell when a refresh is due without asking the
  // device, which costs a sound server a message.
  const auto interval = static_cast<std::uint64_t>(options_.render.rate / kRefreshesPerSecond);
  // At a rate of 8,000 the interval is 400 samples. A screen not yet entered is drawn regardless.
  if (!force && entered_ && written_ >= lastRefresh_ && written_ - lastRefresh_ < interval) return;
  lastRefresh_ = written_;
  std::uint64_t samples = 0;
  Segment& segment = heardSegment(samples);

  const ZzmSong& heardSong = song(segment.entry);
  PlayerView view;
  view.title = file_.title;
  view.fileName = options_.fileName;
  view.songs = list_;
  view.current = segment.entry;
  view.lines = heardSong.lines;
  view.note = segment.stream->noteAt(samples);
  view.played = static_cast<double>(samples) / options_.render.rate;
  view.paused = pausedAt_.has_value();
  view.volume = volume_;
  view.repeat = repeat_;
  std::string bytes;
  // Entering leaves the terminal without the earlier picture, so invalidate() makes the refresh
  // below draw it whole.
  if (!entered_) {
    bytes = PlayerScreen::enterSequence();
    screen_->invalidate();
    entered_ = true;
  }
  bytes += screen_->refresh(view);
  if (!bytes.empty()) terminal_.writeScreen(bytes);
}

}  // namespace quavrix
