#include "player/live_session.h"

#include <algorithm>

#include "platform/terminal_controls.h"
#include "player/song_analysis.h"

namespace quavrix {
namespace {

// Hands the terminal back however the run ends.
class TerminalHold {
 public:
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
  error_ = sound_.open(options_.device, options_.render.rate);
  if (!error_.empty()) return 1;
  SoundHold soundHold(sound_);

  display_ = terminal_.outputIsTerminal();
  keys_ = terminal_.hasKeyboard();
  if (display_) {
    for (const int index : songs_) {
      const ZzmSong& song = file_.songs[static_cast<std::size_t>(index)];
      const std::unique_ptr<SongStream> stream = makeStream_(song, options_.render);
      list_.push_back(
          {song.number, song.title, static_cast<double>(stream->length()) / options_.render.rate});
    }
    screen_.emplace(terminal_.screenSize());
  }
  TerminalHold terminalHold(terminal_, display_, keys_);
  play();
  return error_.empty() ? 0 : 1;
}

void LiveSession::play() {
  block_.resize(std::max<std::size_t>(sound_.blockSamples(), 1));
  jumpTo(0);
  while (!quit_) {
    followTerminal();
    if (keys_) {
      const bool wait = pausedAt_.has_value();
      readKeys(!wait ? 0 : decoder_.waiting() ? terminal_controls::kEscapeWaitMs : -1);
    }
    if (quit_) break;
    if (pausedAt_) {
      refresh(false);
      continue;
    }
    Segment& back = segments_.back();
    const std::size_t count = back.stream->render(block_);
    if (count > 0) {
      if (!sound_.write(std::span<const std::int16_t>(block_.data(), count))) {
        error_ = "the sound device failed";
        return;
      }
      written_ += count;
    }
    if (count < block_.size()) {
      // The songs follow each other without a gap: the next one's first
      // samples go to the device right after the last ones of this one.
      if (next_ >= static_cast<int>(songs_.size())) {
        sound_.drain();
        return;
      }
      RenderOptions render = back.render;
      render.startTick += analyzeSong(song(back.entry)).ticks;
      segments_.push_back({written_, next_, render, makeStream_(song(next_), render)});
      ++next_;
    }
    refresh(false);
  }
  // Quitting silences what is still queued.
  sound_.discard();
}

const ZzmSong& LiveSession::song(int entry) const {
  return file_.songs[static_cast<std::size_t>(songs_[static_cast<std::size_t>(entry)])];
}

void LiveSession::jumpTo(int entry) {
  if (!segments_.empty()) sound_.discard();
  segments_.clear();
  written_ = 0;
  RenderOptions render = options_.render;
  render.startTick = 0;
  segments_.push_back({0, entry, render, makeStream_(song(entry), render)});
  next_ = entry + 1;
  if (pausedAt_) {
    pausedAt_ = 0;
    sound_.pause();
  }
  refresh(true);
}

void LiveSession::readKeys(int timeoutMs) {
  char bytes[64];
  const long count = terminal_.readKeys(bytes, sizeof bytes, timeoutMs);
  if (count < 0) {
    // The terminal has gone: nothing can steer the player any more, so it
    // plays on to the end.
    keys_ = false;
    if (pausedAt_) act(PlayerCommand::kPauseOrResume);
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
  const auto waitSamples =
      static_cast<std::uint64_t>(options_.render.rate) * terminal_controls::kEscapeWaitMs / 1000;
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
  switch (command) {
    case PlayerCommand::kNone:
      return;
    case PlayerCommand::kPauseOrResume:
      if (pausedAt_) {
        pausedAt_.reset();
        sound_.resume();
      } else {
        pausedAt_ = heardSample();
        sound_.pause();
      }
      refresh(true);
      return;
    case PlayerCommand::kNextSong: {
      std::uint64_t samples = 0;
      const int entry = heardSegment(samples).entry;
      if (entry + 1 < static_cast<int>(songs_.size())) {
        jumpTo(entry + 1);
      } else {
        quit_ = true;  // past the last song, as when it has played out
      }
      return;
    }
    case PlayerCommand::kPreviousSong: {
      std::uint64_t samples = 0;
      const int entry = heardSegment(samples).entry;
      const auto restartSamples =
          static_cast<std::uint64_t>(kRestartSeconds * options_.render.rate);
      jumpTo(samples > restartSamples ? entry : std::max(entry - 1, 0));
      return;
    }
    case PlayerCommand::kQuit:
      quit_ = true;
      return;
  }
}

void LiveSession::followTerminal() {
  const TerminalEvents events = terminal_.takeEvents();
  if (!events.any() || !display_) return;
  // After a stop the terminal was handed back: it is taken again.
  if (events.continued) entered_ = false;
  screen_->resize(terminal_.screenSize());
  refresh(true);
}

std::uint64_t LiveSession::heardSample() {
  if (pausedAt_) return *pausedAt_;
  return written_ - std::min(sound_.delay(), written_);
}

LiveSession::Segment& LiveSession::heardSegment(std::uint64_t& samples) {
  const std::uint64_t heard = heardSample();
  while (segments_.size() > 1 && segments_[1].start <= heard) segments_.pop_front();
  Segment& segment = segments_.front();
  samples = heard >= segment.start ? heard - segment.start : 0;
  return segment;
}

void LiveSession::refresh(bool force) {
  if (!display_) return;
  // The samples written tell when a refresh is due without asking the
  // device, which costs a sound server a message.
  const auto interval = static_cast<std::uint64_t>(options_.render.rate / kRefreshesPerSecond);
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
  std::string bytes;
  if (!entered_) {
    bytes = PlayerScreen::enterSequence();
    screen_->invalidate();
    entered_ = true;
  }
  bytes += screen_->refresh(view);
  if (!bytes.empty()) terminal_.writeScreen(bytes);
}

}  // namespace quavrix
