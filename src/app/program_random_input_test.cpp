// The whole program fed random standard input, as a careless script or a
// hostile one might feed it: every run ends by itself with status 0 and
// nothing on standard error, and leaves at most one file, which is then a
// complete song file under a name in capitals ending in ".ZZM". The inputs
// come from a fixed seed, so a failing run names an input that fails again.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quavrix {
namespace {

using testsupport::ProgramResult;
using testsupport::ProgramRun;
using testsupport::TempDir;

// What steers the dialogue and the name check: line ends, the reply rules'
// characters, separators, drives, device words and reserved names, the
// editing bytes (Esc, Backspace, Home, Ins, Left, Right) and the break byte.
constexpr std::string_view kPieces[] = {
    "song",  "a",     "\r",    "\r",    "\n",    "\t",   " ",   ",",   "\"",   ".",
    "..",    "\\",    "/",     ":",     "c:",    "d:",   "*",   "?",   ".zzm", "scrn:",
    "cons:", "kybd:", "lpt1:", "com1:", "pipe:", "nul",  "con", "prn", "aux",  "clock$",
    "\x1b",  "\b",    "\x0b",  "\x12",  "\x1d",  "\x1c", "\x03"};

constexpr std::string_view kRunBytes = "a. \\/\r,\"";

// Returns 0 to 64 bytes of pieces, letters, any bytes, control bytes, line
// ends and long runs of one byte; half of them end a line at the end.
std::string randomInput(std::mt19937& random) {
  const std::size_t length = random() % 65;
  std::string input;
  while (input.size() < length) {
    switch (random() % 8) {
      case 0:
      case 1:
        input += kPieces[random() % std::size(kPieces)];
        break;
      case 2:
      case 3:
        input += static_cast<char>('a' + random() % 26);
        break;
      case 4:
        input += static_cast<char>(random() % 256);
        break;
      case 5:
        input += static_cast<char>(random() % 32);
        break;
      case 6:
        input += '\r';
        break;
      default:
        input.append(1 + random() % 20, kRunBytes[random() % kRunBytes.size()]);
        break;
    }
  }
  input.resize(length);
  if (!input.empty() && random() % 2 == 0) input.back() = '\r';
  return input;
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && c != '\\' && c != '"') {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      text += hex;
    }
  }
  return text;
}

bool isPhrase(std::string_view line) {
  return line.size() >= 11 && line.size() <= 18 &&
         line.find_first_not_of("abcdefg123456789+-") == std::string_view::npos;
}

// Returns what is wrong with `bytes` as a song file, or "" when it is one.
std::string songFileFault(std::string_view bytes) {
  constexpr std::string_view kEnd = "\r\n";
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(kEnd);
    if (end == std::string_view::npos) return "the last line has no CR LF";
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + kEnd.size());
  }
  if (lines.size() != 62) return "it has " + std::to_string(lines.size()) + " lines, not 62";
  const std::vector<std::string_view> head = {
      "; ZZT Muzic File v1.0", "; $TITLE Randomly~Generated~Song", "; $GENDATE 27-42-666",
      "; $GENTIME 12:00:00", "; $SONGS BEGIN"};
  std::vector<std::string> fixed(head.begin(), head.end());
  for (int song = 1; song <= 5; ++song) {
    fixed.push_back("; $SONG " + std::to_string(song));
    fixed.insert(fixed.end(), 9, "");  // a phrase
    fixed.push_back("; $SONG ENDS");
  }
  fixed.push_back("; $SONGS END");
  fixed.push_back("; $EOF");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool good = fixed[i].empty() ? isPhrase(lines[i]) : lines[i] == fixed[i];
    if (!good) return "line " + std::to_string(i + 1) + " is \"" + escaped(lines[i]) + "\"";
  }
  return "";
}

bool isSongFileName(const std::string& name) {
  constexpr std::string_view kExtension = ".ZZM";
  return name.size() > kExtension.size() && name.ends_with(kExtension) &&
         name.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

TEST(ProgramRandomInputTest, EveryRunEndsWellAndLeavesAtMostOneCompleteSong) {
  std::mt19937 random(20261222);
  int songFiles = 0;
  for (int run = 0; run < 300; ++run) {
    const std::string input = randomInput(random);
    SCOPED_TRACE("run " + std::to_string(run) + ", input \"" + escaped(input) + "\"");
    TempDir dir;
    const ProgramResult result = runProgram(ProgramRun{.directory = dir.path(), .input = input});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.error, "");

    std::vector<std::filesystem::directory_entry> entries(
        std::filesystem::directory_iterator(dir.path()), {});
    EXPECT_LE(entries.size(), 1u) << dir.listing();
    if (entries.size() != 1) continue;
    ++songFiles;
    const std::string name = entries[0].path().filename().string();
    EXPECT_TRUE(entries[0].is_regular_file()) << name;
    EXPECT_TRUE(isSongFileName(name)) << escaped(name);
    EXPECT_EQ(songFileFault(dir.read(name)), "") << escaped(name);
    EXPECT_TRUE(result.output.ends_with("Generating. . .\r\nDone.\r\n")) << escaped(result.output);
  }
  // The inputs reach the writing of a file often enough to test it.
  EXPECT_GE(songFiles, 10);
}

}  // namespace
}  // namespace quavrix
