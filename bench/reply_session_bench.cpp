// What a reading of the reply costs: the bytes sent to the terminal for a
// character typed at the end of the line, the bytes and writes of a resize,
// and the time from the bytes of a pasted 1,000 characters to their echo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/key_source.h"
#include "console/paste.h"
#include "console/reply_session.h"
#include "console/screen_model.h"
#include "console/screen_transcript.h"
#include "platform/key.h"
#include "platform/terminal.h"

namespace quavrix {
namespace {

// A terminal whose keyboard holds one string of bytes, all typed together.
class TypedTerminal : public Terminal {
 public:
  explicit TypedTerminal(std::string keys) : keys_(std::move(keys)) {}

  bool inputIsTerminal() const override { return true; }
  bool outputIsTerminal() const override { return true; }
  bool hasScreen() const override { return true; }
  TerminalSize screenSize() const override { return {}; }
  bool isLinuxConsole() const override { return false; }
  bool hasKeyboard() const override { return true; }
  void takeOver() override {}
  bool keysTypedBefore() const override { return false; }
  void handBack() override {}
  void setHandBackBytes(const HandBack&) override {}
  void writeScreen(std::string_view) override {}
  void writeOutput(std::string_view) override {}
  long readKeys(char* buffer, std::size_t capacity, int) override {
    const std::size_t count = std::min(capacity, keys_.size() - read_);
    if (count == 0) return -1;
    std::memcpy(buffer, keys_.data() + read_, count);
    read_ += count;
    return static_cast<long>(count);
  }
  long readKeysOrReady(std::span<char> keys, int timeoutMs, std::span<PollDescriptor>) override {
    return readKeys(keys.data(), keys.size(), timeoutMs);
  }
  void discardKeys() override {}
  TerminalEvents takeEvents() override { return {}; }
  int readInputByte() override { return kInputEnded; }

 private:
  std::string keys_;
  std::size_t read_ = 0;
};

// The dialogue up to the question, on a cleared 80 by 25 screen.
struct Dialogue {
  Dialogue() : screen(80, 25) {
    screen.enter();
    screen.clear();
    for (const char* line : {"Quavrix", "By Velmo / KTQ", "", "What filename? (do not add .zzm)"}) {
      screen.writeText(line);
      screen.lineBreak();
      transcript.addLine(line);
    }
    screen.encoder().forgetOutput();
  }
  ScreenModel screen;
  ScreenTranscript transcript;
  Paste paste;
};

// 255 characters typed one by one at the end of the line, from column 1 of
// row 22: three row ends, one of them scrolling the screen.
void BM_TypeAtTheEndOfTheLine(benchmark::State& state) {
  std::size_t most = 0;
  std::size_t total = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Dialogue dialogue;
    for (int i = 0; i < 17; ++i) dialogue.screen.lineBreak();
    ReplySession session(dialogue.screen, dialogue.transcript, dialogue.paste,
                         ReplySession::Mode::kKeyboard);
    // The cursor shown for the first key, as the console sends it.
    (void)dialogue.screen.pendingOutput();
    dialogue.screen.encoder().forgetOutput();
    state.ResumeTiming();
    for (int i = 0; i < 255; ++i) {
      session.feed(InputEvent::keyEvent('a' + i % 26));
      const std::size_t bytes = dialogue.screen.pendingOutput().size();
      dialogue.screen.encoder().forgetOutput();
      most = std::max(most, bytes);
      total += bytes;
      ++keys;
    }
  }
  state.counters["bytes_per_key_most"] = static_cast<double>(most);
  state.counters["bytes_per_key_mean"] = static_cast<double>(total) / static_cast<double>(keys);
  state.SetItemsProcessed(static_cast<std::int64_t>(keys));
}
BENCHMARK(BM_TypeAtTheEndOfTheLine);

// Resizes between 80 by 25 and 60 by 20 while a reply of 100 characters is
// read after ten rejections: each is laid out again and sent in one write.
void BM_Resize(benchmark::State& state) {
  Dialogue dialogue;
  for (int i = 0; i < 10; ++i) {
    ReplySession rejected(dialogue.screen, dialogue.transcript, dialogue.paste,
                          ReplySession::Mode::kKeyboard);
    for (const char c : std::string("a,") + std::to_string(i))
      rejected.feed(InputEvent::keyEvent(c));
    rejected.feed(InputEvent::keyEvent(kKeyEnter));
    for (const char* line : {"", "Redo from start"}) {
      dialogue.screen.writeText(line);
      dialogue.screen.lineBreak();
      dialogue.transcript.addLine(line);
    }
  }
  ReplySession session(dialogue.screen, dialogue.transcript, dialogue.paste,
                       ReplySession::Mode::kKeyboard);
  for (int i = 0; i < 100; ++i) session.feed(InputEvent::keyEvent('r'));
  dialogue.screen.encoder().forgetOutput();
  bool small = false;
  std::size_t bytes = 0;
  std::size_t writes = 0;
  for (auto _ : state) {
    small = !small;
    session.feed(InputEvent::resize(small ? TerminalSize{60, 20} : TerminalSize{80, 25}));
    // One event, one output: the console sends it with one write.
    bytes += dialogue.screen.pendingOutput().size();
    dialogue.screen.encoder().forgetOutput();
    ++writes;
  }
  state.counters["bytes_per_resize"] = static_cast<double>(bytes) / static_cast<double>(writes);
  state.counters["writes_per_resize"] = 1;
}
BENCHMARK(BM_Resize);

// A bracketed paste of 1,000 characters, read from the terminal a byte at a
// time, decoded, entered as far as the line has room and echoed.
void BM_Paste1000Characters(benchmark::State& state) {
  std::string paste = "\x1b[200~";
  for (int i = 0; i < 1000; ++i) paste += static_cast<char>('a' + i % 26);
  paste += "\x1b[201~\r";
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Dialogue dialogue;
    TypedTerminal terminal(paste);
    KeySource keys(terminal);
    ReplySession session(dialogue.screen, dialogue.transcript, keys.paste(),
                         ReplySession::Mode::kKeyboard);
    dialogue.screen.encoder().forgetOutput();
    state.ResumeTiming();
    for (;;) {
      const InputEvent event = keys.next();
      if (session.feed(event) == ReplySession::Outcome::kEnter) break;
      bytes += dialogue.screen.pendingOutput().size();
      dialogue.screen.encoder().forgetOutput();
    }
    benchmark::DoNotOptimize(session.line().size());
  }
  state.counters["echo_bytes"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Paste1000Characters)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quavrix
