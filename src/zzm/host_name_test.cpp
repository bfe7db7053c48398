#include "zzm/host_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "generate/phrase_generator.h"
#include "platform/posix_file_system.h"
#include "run_failure.h"
#include "testing/file_contents.h"
#include "testing/memory_file_system.h"
#include "testing/recording_console.h"
#include "testing/song_runs.h"
#include "testing/temporary_working_directory.h"
#include "zzm/output_channel.h"
#include "zzm/song_file_writer.h"

namespace quavrix {
namespace {

constexpr std::string_view kOldContent = "the old content of a file that was here before\r\n";

// Every entry below the working directory: a file with its bytes, a
// directory as "<dir>", a symbolic link as "-> " and where it leads.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string path = entry.path().lexically_relative(".").string();
    if (entry.is_symlink()) {
      tree[path] = "-> " + std::filesystem::read_symlink(path).string();
    } else {
      tree[path] = entry.is_directory() ? "<dir>" : readFile(path).value_or("<unreadable>");
    }
  }
  return tree;
}

// "d/" makes a directory, "l -> t" a symbolic link l leading to t, anything
// else a file with the old content.
void makeEntries(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (const std::size_t arrow = entry.find(" -> "); arrow != std::string::npos) {
      std::filesystem::create_symlink(entry.substr(arrow + 4), entry.substr(0, arrow));
    } else if (entry.back() == '/') {
      std::filesystem::create_directory(entry);
    } else {
      ASSERT_TRUE(writeFile(entry, kOldContent)) << entry;
    }
  }
}

std::vector<std::string> nestedDirectories(int n) {
  std::vector<std::string> directories;
  std::string path;
  for (int i = 0; i < n; ++i) directories.push_back(path += "dddddddd/");
  return directories;
}

std::string nestedReply(int n) {
  std::string reply;
  for (int i = 0; i < n; ++i) reply += "dddddddd\\";
  return reply;
}

struct Case {
  std::string reply;
  std::vector<std::string> before;
  // "file P" (P holds the song, nothing else changed), "failure N" (nothing
  // changed), "screen", "standard output", "discarded".
  std::string outcome;
};

// Runs the writer on `reply` in the working directory. Returns the outcome
// as Case puts it, and checks that nothing else in the tree changed.
std::string runReply(const std::string& reply, const std::string& song) {
  const std::map<std::string, std::string> before = snapshot();
  PosixFileSystem fileSystem;
  RecordingConsole console;
  OutputChannel channel(fileSystem, console);
  RandomSource source = midnightSource();
  PhraseGenerator generator(source);
  std::string outcome;
  try {
    SongFileWriter(channel, generator).writeSongFile(reply);
  } catch (const RunFailure& failure) {
    outcome = "failure " + std::to_string(failure.number());
  }
  EXPECT_FALSE(channel.isOpenForTesting());

  std::map<std::string, std::string> after = snapshot();
  std::vector<std::string> written;
  for (const auto& [path, content] : after) {
    const auto old = before.find(path);
    if (old == before.end() || old->second != content) written.push_back(path);
  }
  if (written.size() == 1 && after[written.front()] == song) {
    if (outcome.empty()) outcome = "file " + written.front();
    after[written.front()] = before.count(written.front()) != 0 ? before.at(written.front()) : "";
    if (before.count(written.front()) == 0) after.erase(written.front());
  }
  EXPECT_EQ(after, before) << "entries changed besides the song file";

  std::string lines;
  for (const std::string& line : console.screenLines) lines += line + "\r\n";
  if (!console.screenLines.empty()) {
    EXPECT_EQ(lines, song);
    if (outcome.empty()) outcome = "screen";
  }
  if (!console.standardOutput.empty()) {
    EXPECT_EQ(console.standardOutput, song);
    if (outcome.empty()) outcome = "standard output";
  }
  return outcome.empty() ? "discarded" : outcome;
}

// The name check and its mapping onto the host, from the user's side: what
// each reply does in a working directory holding the entries `before`.
TEST(HostNameTest, RepliesOnARealDirectory) {
  const std::vector<Case> kCases = {
      // Capitals, and existing entries found ignoring case.
      {"song", {}, "file SONG.ZZM"},
      {"SONG", {}, "file SONG.ZZM"},
      {"song", {"song.zzm"}, "file song.zzm"},
      {"SONG", {"Song.Zzm"}, "file Song.Zzm"},
      {"song", {"sOng.zzm", "song.ZZM", "Song.zzm"}, "file Song.zzm"},
      {"song", {"song.zzm", "SONG.ZZM"}, "file SONG.ZZM"},
      {"my song", {}, "file MY SONG.ZZM"},
      {"12345678", {}, "file 12345678.ZZM"},
      {"123456789", {}, "failure 64"},
      {"", {}, "failure 64"},
      {"a.b", {}, "failure 64"},
      {"so*g", {}, "failure 64"},
      // Directories: found ignoring case; a missing one creates nothing.
      {"games\\song", {"Games/"}, "file Games/SONG.ZZM"},
      {"GAMES/zzt/song", {"games/", "games/ZZT/"}, "file games/ZZT/SONG.ZZM"},
      {"games\\song", {"games/", "GAMES/"}, "file GAMES/SONG.ZZM"},
      {"dir.x\\song", {"dir.x/"}, "file dir.x/SONG.ZZM"},
      {"longdirname\\song", {"longdirn.ame/"}, "file longdirn.ame/SONG.ZZM"},
      // A "." with an empty extension is no part of the name.
      {"sub.\\song", {"sub/"}, "file sub/SONG.ZZM"},
      {"SUB./song", {"Sub/"}, "file Sub/SONG.ZZM"},
      {"abcdefgh.\\song", {"ABCDEFGH/"}, "file ABCDEFGH/SONG.ZZM"},
      {"games\\sub.\\song", {"games/", "games/SUB/"}, "file games/SUB/SONG.ZZM"},
      {"nodir.\\song", {}, "failure 76"},
      {"sub..\\song", {"sub/"}, "failure 64"},
      {"nodir\\song", {}, "failure 76"},
      {"games\\nodir\\song", {"games/"}, "failure 76"},
      {"notadir\\song", {"notadir"}, "failure 76"},
      {"g*\\song", {}, "failure 76"},
      {"games\\", {"games/"}, "failure 64"},
      {"song", {"SONG.ZZM/"}, "failure 75"},
      // "." and "..": the working directory is the top of drive C:.
      {".\\song", {}, "file SONG.ZZM"},
      {"\\song", {}, "file SONG.ZZM"},
      {"/song", {}, "file SONG.ZZM"},
      {"c:song", {}, "file SONG.ZZM"},
      {"games\\..\\song", {"games/"}, "file SONG.ZZM"},
      {"..\\song", {}, "failure 64"},
      {"d:song", {}, "failure 68"},
      {"d:\\song", {}, "failure 68"},
      // 129 characters pass, 130 do not.
      {nestedReply(13) + "songx", nestedDirectories(13),
       "file " + nestedDirectories(13).back() + "SONGX.ZZM"},
      {nestedReply(13) + "songxy", nestedDirectories(13), "failure 64"},
      // Device words.
      {"scrn:", {}, "screen"},
      {"SCRN:", {}, "screen"},
      {"cons:", {}, "standard output"},
      {"Cons:", {}, "standard output"},
      {"kybd:", {}, "failure 54"},
      {"lpt1:", {}, "failure 64"},
      {"com1:", {}, "failure 64"},
      {"pipe:", {}, "failure 68"},
      // Reserved names, in any existing directory, before any file.
      {"nul", {}, "discarded"},
      {"NUL", {"NUL.ZZM"}, "discarded"},
      {"games\\nul", {"games/"}, "discarded"},
      {"nodir\\nul", {}, "failure 76"},
      {"con", {}, "standard output"},
      {"games\\CON", {"games/"}, "standard output"},
      {"prn", {}, "failure 68"},
      {"aux", {}, "failure 68"},
      {"com1", {}, "failure 68"},
      {"com4", {}, "failure 68"},
      {"lpt3", {}, "failure 68"},
      {"clock$", {}, "failure 68"},
      {"com5", {}, "file COM5.ZZM"},
      // Code page 437 bytes become UTF-8 characters; only ASCII is folded.
      {"caf\x82", {}, "file CAF\u00E9.ZZM"},
      {"caf\x82", {"caf\u00E9.zzm"}, "file caf\u00E9.zzm"},
      {"caf\x82", {"CAF\u00C9.ZZM"}, "file CAF\u00E9.ZZM"},
      {"\x9B\xFF", {}, "file \u00A2\u00A0.ZZM"},
      {"a\x7F", {}, "file A\u2302.ZZM"},
      // Symbolic links: followed to create a file not there yet, as the
      // shell's ">" does.
      {"song", {"SONG.ZZM -> target.zzm"}, "file target.zzm"},
      {"song", {"sub/", "song.zzm -> sub/new.zzm"}, "file sub/new.zzm"},
      {"song", {"SONG.ZZM -> nodir/target.zzm"}, "failure 76"},
      {"song", {"SONG.ZZM -> SONG.ZZM"}, "failure 76"},
      {"song", {"SONG.ZZM -> /dev/null"}, "discarded"},
      {"games\\song", {"real/", "games -> real"}, "file real/SONG.ZZM"},
      {"games\\song", {"games -> nodir"}, "failure 76"},
  };
  const std::string song = songFileBytes();
  for (const Case& c : kCases) {
    SCOPED_TRACE("reply \"" + c.reply + "\"");
    TemporaryWorkingDirectory directory;
    makeEntries(c.before);
    EXPECT_EQ(runReply(c.reply, song), c.outcome);
  }
}

TEST(HostNameTest, HighBytesAndDeleteBecomeTheirCodePage437Characters) {
  EXPECT_EQ(hostComponent("SONG.ZZM"), "SONG.ZZM");
  EXPECT_EQ(hostComponent("\x80\x82\xE1\xFE"), "\u00C7\u00E9\u00DF\u25A0");
  EXPECT_EQ(hostComponent("\xFF"), "\u00A0");
  EXPECT_EQ(hostComponent("\x7F"), "\u2302");
  EXPECT_EQ(hostComponent("~ \x7E"), "~ ~");
}

// A directory that may be searched but not listed shows only the names
// tried in it: the capitals, the small letters, then the spelling typed,
// the first one there being used. Other spellings cannot be seen there.
TEST(HostNameTest, AnUnlistableDirectoryIsSearchedByTheSpellingsOfTheName) {
  struct UnlistableCase {
    std::string reply;
    std::vector<std::string> files;  // in the unlistable directory u
    std::string outcome;             // the host path, or "failure N"
  };
  const std::vector<UnlistableCase> kCases = {
      {"u\\song", {}, "u/SONG.ZZM"},
      {"u\\song", {"song.zzm"}, "u/song.zzm"},
      {"u\\Song", {"song.zzm", "SONG.ZZM", "Song.zzm"}, "u/SONG.ZZM"},
      {"u\\Song", {"song.zzm", "Song.zzm"}, "u/song.zzm"},
      {"u\\Song", {"Song.zzm"}, "u/Song.zzm"},
      {"u\\song", {"Song.zzm"}, "u/SONG.ZZM"},
      {"u\\caf\x82", {"caf\u00E9.zzm"}, "u/caf\u00E9.zzm"},
      {"u\\Games\\song", {"Games/"}, "u/Games/SONG.ZZM"},
      {"u\\games\\song", {"GAMES/"}, "u/GAMES/SONG.ZZM"},
      {"u\\games\\song", {"Games/"}, "failure 76"},
      {"u\\Games.\\song", {"Games/"}, "u/Games/SONG.ZZM"},
      {"u\\nul", {}, "reserved"},
  };
  for (const UnlistableCase& c : kCases) {
    SCOPED_TRACE("reply \"" + c.reply + "\"");
    MemoryFileSystem tree;
    tree.addUnlistableDirectory("u");
    for (const std::string& file : c.files) {
      if (file.back() == '/') {
        tree.addDirectory("u/" + file.substr(0, file.size() - 1));
      } else {
        tree.addFile("u/" + file, "old");
      }
    }
    const NameCheckResult checked = checkName(c.reply + ".zzm", Drive{});
    ASSERT_TRUE(std::holds_alternative<DosName>(checked));
    const HostTarget target = resolveHostName(std::get<DosName>(checked), tree);
    std::string outcome = "reserved";
    if (const auto* file = std::get_if<HostFile>(&target)) outcome = file->path;
    if (const auto* refusal = std::get_if<NameRefusal>(&target)) {
      outcome = "failure " + std::to_string(refusal->failureNumber);
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

}  // namespace
}  // namespace quavrix
