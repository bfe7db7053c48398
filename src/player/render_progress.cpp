/*
 * Builds the terminal bytes of a render's progress line from the sample counts and times its
 * caller passes in; it reads no clock and prints nothing itself. Each redraw is remembered, which
 * holds back the next one and tells erase() whether there is a line to clear.
 */
#include "player/render_progress.h"

#include <cstdio>

namespace quavrix {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// Returns `seconds` as M:SS, or H:MM:SS from an hour.
std::string clockTime(std::uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace

RenderProgress::RenderProgress(std::uint64_t total, int rate, Clock::time_point start)
    : total_(total), rate_(rate), start_(start) {}

std::string RenderProgress::update(std::uint64_t done, Clock::time_point now) {
  // The zero checks also guard the divisions by total_ and done below.
  if (now - start_ < kQuietStart || total_ == 0 || done == 0) return "";
  if (shown_ && now - drawn_ < kRedrawEvery) return "";
  shown_ = true;
  drawn_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Assumes a steady pace: 12 of 48 million samples after 2 s leave 2 * 36 / 12 = 6 s. `done` must
  // not exceed total_, or the unsigned difference wraps.
  const double left = elapsed * static_cast<double>(total_ - done) / static_cast<double>(done);
  const auto rate = static_cast<std::uint64_t>(rate_);
  char percent[16];
  // Rounds down, so 100% appears only once `done` reaches total_.
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(100 * done / total_));
  // Back to the line's start, the line, and the rest of the old one cleared.
  return std::string("\r") + percent + "  " + clockTime(done / rate) + " of " +
         clockTime(total_ / rate) + " written, about " +
         clockTime(static_cast<std::uint64_t>(left + 0.5)) + " left\x1b[K";
}

std::string RenderProgress::erase() const {
  return shown_ ? "\r\x1b[K" : "";
}

}  // namespace quavrix
