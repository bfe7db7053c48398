#include "app/failure_reporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/main_sequence.h"
#include "app/reply_parser.h"
#include "console/console.h"
#include "generate/phrase_generator.h"
#include "generate/random_source.h"
#include "platform/clock.h"
#include "run_break.h"
#include "run_failure.h"
#include "testing/ecma48_test_terminal.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/memory_file_system.h"
#include "testing/memory_terminal.h"
#include "testing/no_memory.h"
#include "testing/program_run.h"
#include "testing/recording_console.h"
#include "testing/run_objects.h"
#include "testing/song_runs.h"
#include "zzm/output_channel.h"
#include "zzm/song_file_writer.h"

namespace quavrix {
namespace {

using Journal = std::vector<std::string>;

// A memory terminal that notes every use in a journal shared with the file
// system, so that the order of the end steps shows. Keys can be typed the
// moment the typed-ahead keys are thrown away, as a person answers a prompt.
class JournalTerminal : public MemoryTerminal {
 public:
  struct Answer {
    std::string key;    // one read
    std::string rest;   // a read at once after it: the rest of an escape sequence
    std::string later;  // a read some time after, a key of its own
  };

  JournalTerminal(Setup setup, Journal& journal) : MemoryTerminal(setup), journal_(journal) {}

  // Types `answer` when keys are thrown away for the `nth` time.
  void typeAfterDiscard(int nth, Answer answer) { answers_[nth] = std::move(answer); }

  void writeScreen(std::string_view bytes) override {
    journal_.push_back("screen " + std::string(bytes));
    MemoryTerminal::writeScreen(bytes);
  }
  void writeOutput(std::string_view bytes) override {
    journal_.push_back("output " + std::string(bytes));
    MemoryTerminal::writeOutput(bytes);
  }
  void discardKeys() override {
    journal_.push_back("discard");
    MemoryTerminal::discardKeys();
    const auto answer = answers_.find(discards());
    if (answer == answers_.end()) return;
    typeKeys(answer->second.key);
    if (!answer->second.rest.empty()) typeKeysSoon(answer->second.rest);
    if (!answer->second.later.empty()) typeKeys(answer->second.later);
  }
  long readKeys(char* buffer, std::size_t capacity, int timeoutMs) override {
    const long count = MemoryTerminal::readKeys(buffer, capacity, timeoutMs);
    if (count > 0)
      journal_.push_back("key " + std::string(buffer, static_cast<std::size_t>(count)));
    return count;
  }
  int readInputByte() override {
    journal_.push_back("input byte");
    return MemoryTerminal::readInputByte();
  }
  void handBack() override {
    journal_.push_back("terminal settings back");
    MemoryTerminal::handBack();
  }

 private:
  Journal& journal_;
  std::map<int, Answer> answers_;
};

// An in-memory tree whose writes and closes the journal notes, with faults
// on demand.
class JournalFileSystem : public FaultInjectingFileSystem {
 public:
  explicit JournalFileSystem(Journal& journal)
      : FaultInjectingFileSystem(tree_), journal_(journal) {}

  WriteResult write(FileHandle handle, std::string_view bytes) override {
    journal_.push_back("write " + std::string(bytes));
    return FaultInjectingFileSystem::write(handle, bytes);
  }
  FileStatus close(FileHandle handle) override {
    journal_.push_back("close");
    return FaultInjectingFileSystem::close(handle);
  }
  std::optional<std::string> fileContent(const std::string& path) const {
    return tree_.fileContent(path);
  }
  std::size_t openHandleCount() const { return tree_.openHandleCount(); }
  std::vector<std::string> paths() const { return tree_.paths(); }

 private:
  MemoryFileSystem tree_;
  Journal& journal_;
};

constexpr StepLocation kLocation{0x0123, 0xABCD};

// The frame with a real console and output channel over memory fakes. The
// run it frames is given by each test.
struct Frame {
  explicit Frame(bool inputIsConsole = false, bool outputIsConsole = false)
      : terminal(MemoryTerminal::Setup{.inputIsTerminal = inputIsConsole,
                                       .outputIsTerminal = outputIsConsole},
                 journal),
        console(terminal),
        files(journal),
        channel(files, console) {}

  // Opens the console as the main sequence's first steps do, then runs
  // `rest`.
  FailureReporter::Run run(std::function<void()> rest) {
    return [this, rest = std::move(rest)] {
      console.open();
      console.clearScreen();
      rest();
    };
  }
  int runProgram(std::function<void()> rest) {
    return FailureReporter(run(std::move(rest)), console, channel).runProgram();
  }
  // Returns the journal from its first entry equal to `entry` on.
  Journal journalFrom(const std::string& entry) const {
    return Journal(std::find(journal.begin(), journal.end(), entry), journal.end());
  }
  Journal journal;
  JournalTerminal terminal;
  Console console;
  JournalFileSystem files;
  OutputChannel channel;
};

[[noreturn]] void failWith(std::uint16_t number) {
  throw RunFailure(number, kLocation);
}

TEST(FailureReporterTest, ReportBytes) {
  struct Case {
    std::uint16_t number;
    StepLocation location;
    std::string report;
  };
  const Case cases[] = {
      {61, {0x0123, 0xABCD}, "\r\nDisk full in module QUAVRIX  at address 0123:ABCD\r\n"},
      {76, {0x0000, 0x0000}, "\r\nPath not found in module QUAVRIX  at address 0000:0000\r\n"},
      {62,
       {0xFFFF, 0x000F},
       "\r\nInput past end of file in module QUAVRIX  at address FFFF:000F\r\n"},
      {300, {0x00A0, 0x0B0C}, "\r\nUnprintable error in module QUAVRIX  at address 00A0:0B0C\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(FailureReporter::reportFor(c.number, c.location).bytes(), c.report);
    // Standard output gets those bytes and nothing more.
    Frame frame;
    EXPECT_EQ(frame.runProgram([&] { throw RunFailure(c.number, c.location); }), 0);
    EXPECT_EQ(frame.terminal.outputBytes(), c.report);
  }
}

TEST(FailureReporterTest, MessageTable) {
  const std::pair<std::uint16_t, std::string_view> table[] = {
      {7, "Out of memory"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      // Numbers without a row of their own.
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {63, "Unprintable error"},
      {255, "Unprintable error"},
      {65535, "Unprintable error"},
  };
  for (const auto& [number, text] : table) {
    EXPECT_EQ(FailureReporter::messageFor(number), text) << "failure number " << number;
  }
}

// Returns the code base of this run, as a real failing step names it.
std::uint16_t codeBaseOfTheRun() {
  MemoryFileSystem files;
  RecordingConsole console;
  OutputChannel channel(files, console);
  try {
    channel.open("");  // refused: the name is empty
  } catch (const RunFailure& failure) {
    return failure.location().codeBase;
  }
  ADD_FAILURE() << "an empty name opened";
  return 0;
}

// Returns the location in the one report of `output` (which is nothing but
// that report), or nothing when `output` is not one report of `number`.
std::optional<StepLocation> locationOfReport(const std::string& output, std::uint16_t number) {
  const std::string marker = " at address ";
  const std::size_t at = output.find(marker);
  if (at == std::string::npos || output.size() != at + marker.size() + 11) return std::nullopt;
  const std::string field = output.substr(at + marker.size(), 9);
  std::size_t parsed = 0;
  const unsigned long base = std::stoul(field.substr(0, 4), &parsed, 16);
  const unsigned long point = std::stoul(field.substr(5, 4), &parsed, 16);
  const StepLocation location{static_cast<std::uint16_t>(base), static_cast<std::uint16_t>(point)};
  if (output != FailureReporter::reportFor(number, location).bytes()) return std::nullopt;
  return location;
}

TEST(FailureReporterTest, LackOfStringRoomOutsideTheReplyIsOutOfStringSpace) {
  Frame frame;
  EXPECT_EQ(frame.runProgram([] { throw std::bad_alloc(); }), 0);
  const std::optional<StepLocation> location =
      locationOfReport(frame.terminal.outputBytes(), failure::kOutOfStringSpace);
  ASSERT_TRUE(location.has_value()) << frame.terminal.outputBytes();
  EXPECT_EQ(location->codeBase, codeBaseOfTheRun());
}

struct Streams {
  const char* name;
  bool inputIsConsole;
  bool outputIsConsole;
  bool promptAfterFailure;
};

constexpr Streams kStreams[] = {
    {"both at the console", true, true, true},
    {"standard input redirected", false, true, false},
    {"standard output redirected", true, false, false},
    {"both redirected", false, false, false},
};

struct End {
  const char* name;
  std::function<void(Frame&)> run;
  bool endsInFailure;
  int promptDiscard;  // the discard of the keys that the prompt makes
};

const End kEnds[] = {
    {"normal end", [](Frame&) {}, false, 1},
    {"failure", [](Frame&) { failWith(failure::kPathNotFound); }, true, 1},
    // The break throws the typed-ahead keys away once before.
    {"break", [](Frame&) { throw RunBreak(); }, true, 2},
};

// A terminal whose records took their room before the run, so that noting
// what the end of a run sends takes no memory. It hangs up once the keys
// typed are read, which answers the key prompt.
class PreparedTerminal : public MemoryTerminal {
 public:
  explicit PreparedTerminal(Setup setup) : MemoryTerminal(setup) {
    screen.reserve(64 * 1024);
    output.reserve(64 * 1024);
    handBackBytes.reserve(1024);
    hangUp();
  }
  void writeScreen(std::string_view bytes) override { screen += bytes; }
  void writeOutput(std::string_view bytes) override {
    output += bytes;
    if (outputIsTerminal()) screen += bytes;
  }
  void setHandBackBytes(const HandBack& bytes) override { handBackBytes.assign(bytes.bytes()); }

  std::string screen;
  std::string output;
  std::string handBackBytes;
};

// Whatever ran out of memory, the end of the run writes every byte of the
// report, the key prompt and the hand-back, and asks for no memory at all.
TEST(FailureReporterTest, TheEndOfARunNeedsNoMemory) {
  struct Case {
    const char* name;
    std::function<void(Console&)> withoutMemory;  // the step once memory ran out
    std::function<void(Console&)> withMemory;     // the same end with memory
    long failedAllocations;                       // the step's own
  };
  const Case kCases[] = {
      {"a failure", [](Console&) { failWith(failure::kDiskFull); },
       [](Console&) { failWith(failure::kDiskFull); }, 0},
      {"the break", [](Console&) { throw RunBreak(); }, [](Console&) { throw RunBreak(); }, 0},
      {"a string without room", [](Console& console) { console.writeLine(std::string(100, 'x')); },
       [](Console&) { throw std::bad_alloc(); }, 1},
  };
  for (const Case& c : kCases) {
    for (const Streams& streams : kStreams) {
      SCOPED_TRACE(std::string(c.name) + ", " + streams.name);
      const MemoryTerminal::Setup setup{.inputIsTerminal = streams.inputIsConsole,
                                        .outputIsTerminal = streams.outputIsConsole};
      const auto runOut = [&](bool memory) {
        PreparedTerminal terminal(setup);
        Console console(terminal);
        MemoryFileSystem files;
        OutputChannel channel(files, console);
        std::optional<testsupport::NoMemory> noMemory;
        const int status = FailureReporter(
                               [&] {
                                 console.open();
                                 console.clearScreen();
                                 console.writeLine("Generating. . .");
                                 if (memory) return c.withMemory(console);
                                 noMemory.emplace();
                                 c.withoutMemory(console);
                               },
                               console, channel)
                               .runProgram();
        noMemory.reset();
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(terminal.takenOver());
        return std::array<std::string, 3>{terminal.screen, terminal.output, terminal.handBackBytes};
      };
      const long failedBefore = testsupport::NoMemory::failedAllocations();
      EXPECT_EQ(runOut(false), runOut(true));
      EXPECT_EQ(testsupport::NoMemory::failedAllocations() - failedBefore, c.failedAllocations);
    }
  }
}

// A prepared terminal on which memory runs out at one step of a run: from a
// resize to a larger screen until the next key is read, or for the rest of
// the run from a discard of the keys or from a line shown on the screen.
class ScarceTerminal : public PreparedTerminal {
 public:
  static constexpr TerminalSize kLarger{200, 60};

  enum class From { kNever, kLargerScreen, kDiscard, kLine };

  ScarceTerminal(From from, std::string line = "") : PreparedTerminal({}), from_(from) {
    line_ = std::move(line);
    screen.reserve(256 * 1024);
  }
  // Keys and events queued once the prompt's discard has thrown the others
  // away, taking their memory first.
  std::function<void(ScarceTerminal&)> afterDiscard;

  long readKeys(char* buffer, std::size_t capacity, int timeoutMs) override {
    if (from_ == From::kLargerScreen) noMemory_.reset();
    const long count = PreparedTerminal::readKeys(buffer, capacity, timeoutMs);
    if (from_ == From::kLargerScreen && count == 0 && screenSize() == kLarger && !ranOut_) {
      ranOut_ = true;
      noMemory_.emplace();
    }
    return count;
  }
  void discardKeys() override {
    PreparedTerminal::discardKeys();
    if (afterDiscard) afterDiscard(*this);
    if (from_ == From::kDiscard) noMemory_.emplace();
  }
  void writeScreen(std::string_view bytes) override {
    PreparedTerminal::writeScreen(bytes);
    if (from_ == From::kLine && bytes.find(line_) != std::string_view::npos) noMemory_.emplace();
  }
  // Gives memory back, once the run has ended.
  void endScarcity() { noMemory_.reset(); }

 private:
  From from_;
  std::string line_;
  bool ranOut_ = false;
  std::optional<testsupport::NoMemory> noMemory_;
};

int scarceReplies = 0;
// The reply rule, without memory for the first reply's string.
std::optional<std::string> parseWithoutMemoryAtFirst(std::string_view line) {
  if (scarceReplies == 0) return parseReply(line);
  --scarceReplies;
  testsupport::NoMemory none;
  return parseReply(line);
}

// Each step of a run at which memory can run out, and the end it gives:
// nothing that follows the terminal or reads a key stops the run for it.
TEST(FailureReporterTest, NoMemoryAtAStepGivesThatStepsEnd) {
  using From = ScarceTerminal::From;
  const std::string prompt = "Hit any key to return to system";
  const std::vector<std::string> refused = {
      "a.b", "Generating. . .", "", "Bad file name in module QUAVRIX  at address XXXX:XXXX", "",
      prompt};
  const std::string longReply = "a reply longer than a short string";
  struct Case {
    const char* step;
    const char* end;
    From from;
    std::string line;  // for kLine
    std::function<void(ScarceTerminal&)> keys;
    std::function<void(ScarceTerminal&)> afterDiscard;
    std::vector<std::string> rows;  // from row 5 on
    std::vector<std::string> files;
    bool takesMemory = true;  // the step asks for memory at all
  };
  const Case cases[] = {
      {"a larger screen while the reply is typed",
       "the reply goes on in the layout it had",
       From::kLargerScreen,
       "",
       [](ScarceTerminal& t) {
         t.typeKeys("so");
         t.resizeTo(ScarceTerminal::kLarger);
         t.typeKeys("ng\r");
       },
       nullptr,
       {"song", "Generating. . .", "Done."},
       {"SONG.ZZM"}},
      {"a larger screen at the key prompt",
       "the prompt is answered in the layout it had",
       From::kLargerScreen,
       "",
       [](ScarceTerminal& t) { t.typeKeys("a.b\r"); },
       [](ScarceTerminal& t) {
         t.resizeTo(ScarceTerminal::kLarger);
         t.typeKeys("x");
       },
       refused,
       {}},
      {"the key that answers the key prompt",
       "the prompt is answered",
       From::kDiscard,
       "",
       [](ScarceTerminal& t) { t.typeKeys("a.b\r"); },
       [](ScarceTerminal& t) { t.typeKeys("\x1b[A"); },
       refused,
       {},
       false},
      {"the reply's string",
       "Out of string space, Redo from start, and the next reply",
       From::kNever,
       "",
       [&](ScarceTerminal& t) {
         scarceReplies = 1;
         t.typeKeys(longReply + "\r");
         t.typeKeys("song\r");
       },
       nullptr,
       {longReply, "", "Out of string space", "Redo from start", "song", "Generating. . .",
        "Done."},
       {"SONG.ZZM"}},
      {"the opening of the song file",
       "Out of memory at the opening",
       From::kLine,
       "Generating",
       [](ScarceTerminal& t) { t.typeKeys("song\r"); },
       nullptr,
       {"song", "Generating. . .", "", "Out of memory in module QUAVRIX  at address XXXX:XXXX", "",
        prompt},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " gives " + c.end);
    ScarceTerminal terminal(c.from, c.line);
    terminal.afterDiscard = c.afterDiscard;
    c.keys(terminal);
    MemoryFileSystem files;
    testsupport::RunObjects run(terminal, files, parseWithoutMemoryAtFirst);
    const long failedBefore = testsupport::NoMemory::failedAllocations();
    const int status =
        FailureReporter([&] { run.sequence.run(); }, run.console, run.channel).runProgram();
    terminal.endScarcity();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::NoMemory::failedAllocations() > failedBefore, c.takesMemory)
        << "whether the step met the lack of memory";
    EXPECT_FALSE(terminal.takenOver());
    EXPECT_EQ(terminal.unreadKeys(), "") << "the key prompt's key is read";
    Ecma48TestTerminal screen(80, 25);
    screen.feed(terminal.screen);
    std::vector<std::string> rows;
    for (int row = 5; row < 5 + static_cast<int>(c.rows.size()); ++row) {
      rows.push_back(testsupport::maskLocations(screen.rowText(row)));
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(files.paths(), c.files);
  }
}

// Returns where `entry` first stands in `journal`; its size when nowhere.
std::ptrdiff_t positionIn(const Journal& journal, const std::string& entry) {
  return std::find(journal.begin(), journal.end(), entry) - journal.begin();
}

std::size_t countContaining(const Journal& journal, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      journal.begin(), journal.end(),
      [&](const std::string& entry) { return entry.find(text) != std::string::npos; }));
}

TEST(FailureReporterTest, KeyPromptOnlyAfterAFailureOrBreakWithBothStreamsAtTheConsole) {
  for (const End& end : kEnds) {
    for (const Streams& streams : kStreams) {
      SCOPED_TRACE(std::string(end.name) + ", " + streams.name);
      Frame frame(streams.inputIsConsole, streams.outputIsConsole);
      frame.terminal.typeAfterDiscard(end.promptDiscard, {.key = "x"});
      EXPECT_EQ(frame.runProgram([&] { end.run(frame); }), 0);
      const bool prompt = end.endsInFailure && streams.promptAfterFailure;
      EXPECT_EQ(countContaining(frame.journal, "Hit any key to return to system"),
                prompt ? 1u : 0u);
      EXPECT_EQ(countContaining(frame.journal, "key x"), prompt ? 1u : 0u);
      EXPECT_EQ(countContaining(frame.journal, "input byte"), 0u) << "standard input is not read";
      EXPECT_EQ(frame.journal.back(), "terminal settings back");
    }
  }
}

TEST(FailureReporterTest, KeyPromptWaitsForOneWholeKeyTypedAfterIt) {
  const std::pair<const char*, JournalTerminal::Answer> answers[] = {
      {"a letter", {.key = "x", .later = "y"}},
      {"an escape sequence in two reads", {.key = "\x1b", .rest = "[A", .later = "y"}},
      {"Ctrl+C, just a key here", {.key = "\x03", .later = "y"}},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    Frame frame(true, true);
    frame.terminal.typeAfterDiscard(1, answer);
    EXPECT_EQ(frame.runProgram([&] {
      frame.terminal.typeKeys("zz");  // typed ahead: thrown away
      failWith(failure::kDiskFull);
    }),
              0);
    // The console draws CR LF as a bare LF when the cursor is in column 1
    // already.
    Journal expected = {
        "screen \nDisk full in module QUAVRIX  at address 0123:ABCD\r\n",
        "screen \n",
        "screen Hit any key to return to system",
        "discard",
    };
    // The key is read a byte at a time, and no further.
    for (const char byte : answer.key + answer.rest)
      expected.push_back("key " + std::string(1, byte));
    expected.push_back("screen \r\n");
    Journal tail = frame.journalFrom(expected.front());
    ASSERT_EQ(tail.size(), expected.size() + 2) << ::testing::PrintToString(tail);
    EXPECT_EQ(Journal(tail.begin(), tail.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(tail.back(), "terminal settings back");  // after the console's own hand-back
    EXPECT_EQ(frame.terminal.unreadKeys(), answer.later)
        << "the key typed later is left for the shell";

    // What a terminal shows of it.
    Ecma48TestTerminal screen(80, 25);
    screen.feed(frame.terminal.screenBytes());
    ASSERT_EQ(screen.error(), "");
    EXPECT_EQ(screen.rowText(1), "");
    EXPECT_EQ(screen.rowText(2), "Disk full in module QUAVRIX  at address 0123:ABCD");
    EXPECT_EQ(screen.rowText(3), "");
    EXPECT_EQ(screen.rowText(4), "Hit any key to return to system");
    EXPECT_EQ(screen.rowText(5), "");
    EXPECT_EQ(std::make_pair(screen.row(), screen.column()), std::make_pair(5, 1));
    EXPECT_TRUE(screen.visible());
    EXPECT_EQ(std::make_pair(screen.top(), screen.bottom()), std::make_pair(1, 25));
    EXPECT_EQ(countContaining(frame.journal, "*Break*"), 0u);
  }
}

TEST(FailureReporterTest, EndStepsCloseThenPromptThenHandBack) {
  Frame frame(true, true);
  frame.terminal.typeAfterDiscard(1, {.key = "x"});
  EXPECT_EQ(frame.runProgram([&] {
    frame.channel.open("song.zzm");
    frame.channel.writeLine("abc");
    failWith(failure::kOutOfStringSpace);
  }),
            0);
  const Journal tail =
      frame.journalFrom("screen \nOut of string space in module QUAVRIX  at address 0123:ABCD\r\n");
  ASSERT_FALSE(tail.empty());
  const auto position = [&](const std::string& entry) { return positionIn(tail, entry); };
  // The buffered line reaches the file before the report's prompt.
  EXPECT_LT(position("write abc\r\n"), position("close"));
  EXPECT_LT(position("close"), position("screen Hit any key to return to system"));
  EXPECT_LT(position("key x"), position("terminal settings back"));
  EXPECT_EQ(tail.back(), "terminal settings back");
  EXPECT_EQ(frame.files.fileContent("SONG.ZZM"), "abc\r\n");
  EXPECT_EQ(frame.files.openHandleCount(), 0u);
}

TEST(FailureReporterTest, FailureWhileClosingAtTheEndIsReportedAtTheFirstLocation) {
  for (const Streams& streams : {kStreams[0], kStreams[3]}) {
    SCOPED_TRACE(streams.name);
    Frame frame(streams.inputIsConsole, streams.outputIsConsole);
    frame.terminal.typeAfterDiscard(1, {.key = "x"});
    frame.files.shortenWrite(1, 3);
    EXPECT_EQ(frame.runProgram([&] {
      frame.channel.open("song.zzm");
      frame.channel.writeLine("abcdef");
      failWith(failure::kOutOfStringSpace);
    }),
              0);
    const std::string reports =
        std::string(FailureReporter::reportFor(failure::kOutOfStringSpace, kLocation).bytes()) +
        std::string(FailureReporter::reportFor(failure::kDiskFull, kLocation).bytes());
    if (!streams.outputIsConsole) {
      EXPECT_EQ(frame.terminal.outputBytes(), reports);
    } else {
      Ecma48TestTerminal screen(80, 25);
      screen.feed(frame.terminal.screenBytes());
      ASSERT_EQ(screen.error(), "");
      EXPECT_EQ(screen.rowText(2), "Out of string space in module QUAVRIX  at address 0123:ABCD");
      EXPECT_EQ(screen.rowText(3), "");
      EXPECT_EQ(screen.rowText(4), "Disk full in module QUAVRIX  at address 0123:ABCD");
      EXPECT_EQ(screen.rowText(5), "");
      EXPECT_EQ(screen.rowText(6), "Hit any key to return to system");
      // Offered once, at the very end.
      EXPECT_EQ(countContaining(frame.journal, "Hit any key to return to system"), 1u);
    }
    // The part that reached the file stays; the file is closed.
    EXPECT_EQ(frame.files.fileContent("SONG.ZZM"), "abc");
    EXPECT_EQ(frame.files.openHandleCount(), 0u);
  }
}

TEST(FailureReporterTest, FailureWhileClosingAfterANormalEndIsReportedAtTheClose) {
  Frame frame;
  frame.files.shortenWrite(1, 0);
  EXPECT_EQ(frame.runProgram([&] {
    frame.channel.open("song.zzm");
    frame.channel.writeLine("abc");
  }),
            0);
  const std::optional<StepLocation> location =
      locationOfReport(frame.terminal.outputBytes(), failure::kDiskFull);
  ASSERT_TRUE(location.has_value()) << frame.terminal.outputBytes();
  EXPECT_EQ(location->codeBase, codeBaseOfTheRun());
  EXPECT_EQ(frame.files.openHandleCount(), 0u);
}

TEST(FailureReporterTest, BreakThrowsTypedKeysAwayAndWritesTheMarkAlone) {
  // The keyboard is the console, standard output is not: the mark is all
  // that standard output gets, and no prompt follows.
  Frame frame(true, false);
  EXPECT_EQ(frame.runProgram([&] {
    frame.terminal.typeKeys(
        "ab\x03"
        "cd");
    (void)frame.console.readLine();
  }),
            0);
  EXPECT_EQ(frame.terminal.outputBytes(), "*Break*");
  // The keys after Ctrl+C are not read; they are thrown away before the
  // mark.
  EXPECT_EQ(countContaining(frame.journal, "key c"), 0u);
  EXPECT_EQ(frame.terminal.unreadKeys(), "");
  const Journal tail = frame.journalFrom("key \x03");
  const auto position = [&](const std::string& entry) { return positionIn(tail, entry); };
  EXPECT_LT(position("discard"), position("output *Break*"));
  EXPECT_LT(position("output *Break*"), position("terminal settings back"));
  EXPECT_EQ(countContaining(frame.journal, "discard"), 1u);
  EXPECT_EQ(frame.files.paths(), std::vector<std::string>{});
}

TEST(FailureReporterTest, BreakAtTheConsoleStandsRightAfterTheTypedText) {
  Frame frame(true, true);
  frame.terminal.typeAfterDiscard(2, {.key = "x"});
  EXPECT_EQ(frame.runProgram([&] {
    frame.terminal.typeKeys(
        "ab\x03"
        "cd");
    (void)frame.console.readLine();
  }),
            0);
  Ecma48TestTerminal screen(80, 25);
  screen.feed(frame.terminal.screenBytes());
  ASSERT_EQ(screen.error(), "");
  EXPECT_EQ(screen.rowText(1), "ab*Break*");
  EXPECT_EQ(screen.rowText(2), "Hit any key to return to system");
  EXPECT_EQ(std::make_pair(screen.row(), screen.column()), std::make_pair(3, 1));
  EXPECT_EQ(countContaining(frame.journal, "key x"), 1u);
  EXPECT_EQ(frame.files.paths(), std::vector<std::string>{});
}

// The three ends of the program's own run, with standard input and output
// redirected.
TEST(FailureReporterTest, EveryEndOfTheMainSequenceHasExitStatusZero) {
  const std::string question = "What filename? (do not add .zzm)\r\n";
  struct Case {
    const char* name;
    std::string input;
    std::string outputEnd;
    std::vector<std::string> files;
    bool takesMemory = true;  // the step asks for memory at all
  };
  const Case cases[] = {
      {"normal end", "song\r", question + "song\r\nGenerating. . .\r\nDone.\r\n", {"SONG.ZZM"}},
      {"failure",
       "song",
       question + "\r\nInput past end of file in module QUAVRIX  at address ",
       {}},
      {"break", "so\x03ng\r", question + "*Break*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    JournalTerminal terminal(
        MemoryTerminal::Setup{
            .inputIsTerminal = false, .outputIsTerminal = false, .hasScreen = false},
        journal);
    terminal.setInput(c.input);
    MemoryFileSystem files;
    testsupport::RunObjects run(terminal, files);
    EXPECT_EQ(FailureReporter(run.sequence, run.console, run.channel).runProgram(), 0);
    const std::string& output = terminal.outputBytes();
    const std::size_t end = output.find(question);
    ASSERT_NE(end, std::string::npos) << output;
    EXPECT_EQ(output.substr(end, c.outputEnd.size()), c.outputEnd);
    if (c.outputEnd.ends_with("*Break*")) {
      EXPECT_TRUE(output.ends_with("*Break*")) << "nothing after the mark";
    }
    EXPECT_EQ(files.paths(), c.files);
  }
}

// Every call of a step in the program's own run, each made to fail in turn:
// the read of the reply, the open, each line-writing call of the song file,
// its close and the run itself. Each names a location of its own, all with
// the one code base.
TEST(FailureReporterTest, EveryCallOfAStepInTheMainSequenceHasItsOwnLocation) {
  using Operation = FaultInjectingFileSystem::Operation;
  struct Case {
    const char* call;
    std::string input;
    std::optional<int> failingWrite;  // of the device, one byte per write
    bool failingClose = false;
  };
  // The bytes of the lines of the midnight song up to each line's start.
  const std::string song = songFileBytes();
  std::vector<int> lineStart = {0};
  for (std::size_t at = song.find('\n'); at + 1 < song.size(); at = song.find('\n', at + 1)) {
    lineStart.push_back(static_cast<int>(at + 1));
  }
  const auto line = [&](int number) { return lineStart[static_cast<std::size_t>(number - 1)] + 1; };
  const Case cases[] = {
      {"the reply", "song", std::nullopt},         {"the open", "a.b\r", std::nullopt},
      {"header line 1", "song\r", line(1)},        {"header line 2", "song\r", line(2)},
      {"header line 3", "song\r", line(3)},        {"header line 4", "song\r", line(4)},
      {"header line 5", "song\r", line(5)},        {"a song's marker line", "song\r", line(6)},
      {"a phrase line", "song\r", line(7)},        {"a song's end line", "song\r", line(16)},
      {"footer line 1", "song\r", line(61)},       {"footer line 2", "song\r", line(62)},
      {"the close", "song\r", std::nullopt, true},
  };
  std::map<std::uint16_t, std::string> callOfPoint;
  std::set<std::uint16_t> codeBases;
  const auto note = [&](const std::string& output, const std::string& call) {
    const std::size_t at = output.rfind(" at address ");
    ASSERT_NE(at, std::string::npos) << call << ": " << output;
    const std::string field = output.substr(at + 12, 9);
    codeBases.insert(static_cast<std::uint16_t>(std::stoul(field.substr(0, 4), nullptr, 16)));
    const auto point = static_cast<std::uint16_t>(std::stoul(field.substr(5, 4), nullptr, 16));
    const auto [known, added] = callOfPoint.emplace(point, call);
    EXPECT_TRUE(added) << call << " has the location of " << known->second;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Journal journal;
    JournalTerminal terminal(
        MemoryTerminal::Setup{
            .inputIsTerminal = false, .outputIsTerminal = false, .hasScreen = false},
        journal);
    terminal.setInput(c.input);
    FaultyMemoryTree memory;
    memory.tree.addCharacterDevice("SONG.ZZM");
    if (c.failingWrite)
      memory.files.failCall(Operation::kWrite, *c.failingWrite, FileError::kDeviceError);
    if (c.failingClose) memory.files.failCall(Operation::kClose, 1, FileError::kDeviceError);
    testsupport::RunObjects run(terminal, memory.files);
    EXPECT_EQ(FailureReporter(run.sequence, run.console, run.channel).runProgram(), 0);
    note(terminal.outputBytes(), c.call);
  }
  {
    SCOPED_TRACE("the run");
    Frame frame;
    EXPECT_EQ(frame.runProgram([] { throw std::bad_alloc(); }), 0);
    note(frame.terminal.outputBytes(), "the run");
  }
  EXPECT_EQ(callOfPoint.size(), std::size(cases) + 1);
  EXPECT_EQ(codeBases.size(), 1U);
}

}  // namespace
}  // namespace quavrix
