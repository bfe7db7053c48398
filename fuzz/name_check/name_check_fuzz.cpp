// Checks names against an in-memory directory tree: the name check, the
// mapping onto the host and the output channel opened, written and closed on
// the name. The input is a flags byte, then lines separated by line feeds:
// each line but the last adds a directory ("d"), one that cannot be listed
// ("u"), a file ("f"), a file that another program holds ("h"), a character
// device ("c") or the program's own terminal ("t") at the path that follows,
// or makes one host call fail ("!"); the last line is the name. Checks that a built name holds at
// most 129 characters and no small letters, that every refusal carries a failure number of the
// table, that a refused name creates nothing, and that a successful open and close leaves exactly
// the lines written in the one file named and changes nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ascii.h"
#include "fuzz_check.h"
#include "run_failure.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/memory_file_system.h"
#include "testing/recording_console.h"
#include "zzm/host_name.h"
#include "zzm/name_check.h"
#include "zzm/output_channel.h"

namespace {

using quavrix::ConsoleDevice;
using quavrix::DosName;
using quavrix::Drive;
using quavrix::EntryKind;
using quavrix::FaultInjectingFileSystem;
using quavrix::FaultyMemoryTree;
using quavrix::FileError;
using quavrix::fuzzCheck;
using quavrix::HostFile;
using quavrix::HostTarget;
using quavrix::MemoryFileSystem;
using quavrix::NameCheckResult;
using quavrix::NameRefusal;
using quavrix::OutputChannel;
using quavrix::RecordingConsole;
using quavrix::ReservedDevice;
using quavrix::RunFailure;

// The failure numbers that opening, writing and closing the song file can
// raise.
constexpr std::uint16_t kFailureTable[] = {7,  24, 25, 27, 53, 54, 57, 61,
                                           64, 67, 68, 70, 71, 72, 75, 76};

template <std::size_t N>
bool isOneOf(std::uint16_t number, const std::uint16_t (&numbers)[N]) {
  for (const std::uint16_t n : numbers) {
    if (n == number) return true;
  }
  return false;
}

// The host's reasons that an injected fault gives.
constexpr FileError kErrors[] = {
    FileError::kNotFound,        FileError::kPathNotFound,   FileError::kAccessRefused,
    FileError::kSharingConflict, FileError::kWriteProtected, FileError::kNoRoom,
    FileError::kNoMoreFiles,     FileError::kNoSuchUnit,     FileError::kOutOfPaper,
    FileError::kWriteFault,      FileError::kDriveNotReady,  FileError::kUnknownMedium,
    FileError::kDeviceNotReady,  FileError::kDeviceError,    FileError::kOther,
};

constexpr std::string_view kCurrentDirectories[] = {"\\", "\\GAMES", "\\GAMES\\", "\\A\\B\\C"};

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

struct Input {
  bool appendExtension = false;
  std::string_view currentDirectory;
  int lineCount = 0;
  std::vector<std::string> entries;  // the lines before the name
  std::string name;
};

Input parse(const std::uint8_t* data, std::size_t size) {
  Input input;
  const std::uint8_t flags = data[0];
  input.appendExtension = (flags & 1) != 0;
  input.currentDirectory = kCurrentDirectories[(flags >> 1) % std::size(kCurrentDirectories)];
  input.lineCount = flags >> 4;
  input.entries = split(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), '\n');
  input.name = input.entries.back();
  input.entries.pop_back();
  if (input.appendExtension) input.name += ".zzm";
  return input;
}

// What the entry lines made besides the tree: whether a fault was planned,
// and the files that another program holds.
struct Built {
  bool faults = false;
  std::vector<std::string> held;
  std::vector<std::string> terminals;
};

// Adds `raw`'s entry to `memory`, with the directories above it.
void addEntry(FaultyMemoryTree& memory, const std::string& raw, Built& built) {
  MemoryFileSystem& tree = memory.tree;
  if (raw.empty()) return;
  if (raw[0] == '!') {
    if (raw.size() < 4) return;
    const auto operation = static_cast<FaultInjectingFileSystem::Operation>(
        static_cast<unsigned char>(raw[1]) % FaultInjectingFileSystem::kOperations);
    const int nth = 1 + static_cast<unsigned char>(raw[2]) % 3;
    const auto choice = static_cast<unsigned char>(raw[3]);
    if (choice >= 0xe0) {
      memory.files.shortenWrite(nth, (choice - 0xe0u) * 40u);
    } else {
      memory.files.failCall(operation, nth, kErrors[choice % std::size(kErrors)]);
    }
    built.faults = true;
    return;
  }
  if (std::string_view("dufhct").find(raw[0]) == std::string_view::npos) return;
  std::string path;
  for (const std::string& part : split(std::string_view(raw).substr(1), '/')) {
    if (part.empty() || part == "." || part == "..") continue;
    if (!path.empty()) {
      const EntryKind above = tree.entryKind(path);
      if (above == EntryKind::kMissing) tree.addDirectory(path);
      if (above != EntryKind::kMissing && above != EntryKind::kDirectory) return;
      path += '/';
    }
    path += part;
  }
  if (path.empty() || tree.entryKind(path) != EntryKind::kMissing) return;
  switch (raw[0]) {
    case 'd':
      tree.addDirectory(path);
      break;
    case 'u':
      tree.addUnlistableDirectory(path);
      break;
    case 'h':
      built.held.push_back(path);
      [[fallthrough]];
    case 'f':
      tree.addFile(path, std::string(path.size() * 97 % 1500, 'o'));
      if (raw[0] == 'h') tree.holdElsewhere(path);
      break;
    case 'c':
      tree.addCharacterDevice(path);
      break;
    case 't':
      tree.addOwnTerminal(path);
      built.terminals.push_back(path);
      break;
  }
}

Built build(FaultyMemoryTree& memory, const Input& input) {
  Built built;
  for (const std::string& entry : input.entries) addEntry(memory, entry, built);
  return built;
}

// Every path with its file content (nothing for a directory or a device).
using Tree = std::map<std::string, std::optional<std::string>>;

Tree snapshot(const MemoryFileSystem& fileSystem) {
  Tree tree;
  for (const std::string& path : fileSystem.paths()) tree[path] = fileSystem.fileContent(path);
  return tree;
}

bool isDeviceWord(std::string_view name, std::string_view word) {
  return name.size() >= 5 && name[4] == ':' && quavrix::asciiCapitals(name.substr(0, 4)) == word;
}

bool isRefusedCharacter(char c) {
  return static_cast<unsigned char>(c) < 32 ||
         std::string_view("\"+,:;<=>[]|\\/").find(c) != std::string_view::npos;
}

void checkComponent(const std::string& component, bool last) {
  fuzzCheck(!component.empty() && component.front() != '.', "a component is a short name");
  const std::size_t dot = component.find('.');
  fuzzCheck(component.find('.', dot == std::string::npos ? dot : dot + 1) == std::string::npos,
            "one dot at most");
  fuzzCheck(std::min(dot, component.size()) <= 8, "a base of 8 characters at most");
  fuzzCheck(dot == std::string::npos || component.size() - dot - 1 <= 3,
            "an extension of 3 characters at most");
  for (const char c : component) fuzzCheck(!isRefusedCharacter(c), "no refused character");
  if (last) fuzzCheck(component.find_first_of("*?") == std::string::npos, "no wildcard at the end");
}

// Returns the parts of the path that `name` names from the top of its drive,
// the current directory's in front of a relative one; empty ones left out.
std::vector<std::string> partsFromTop(std::string_view name, const Drive& drive) {
  std::string_view path = name;
  if (name.size() >= 2 && name[1] == ':') path = name.substr(2);
  std::string rooted;
  if (path.empty() || (path.front() != '\\' && path.front() != '/')) {
    rooted = std::string(drive.currentDirectory) + "\\";
  }
  rooted += path;
  std::replace(rooted.begin(), rooted.end(), '/', '\\');
  std::vector<std::string> parts = split(rooted, '\\');
  std::erase(parts, "");
  return parts;
}

void checkNameResult(const Input& input, const Drive& drive, const NameCheckResult& result) {
  const std::string_view name = input.name;
  if (const auto* device = std::get_if<ConsoleDevice>(&result)) {
    fuzzCheck(isDeviceWord(name, *device == ConsoleDevice::kScreen ? "SCRN" : "CONS"),
              "only SCRN: and CONS: open the console");
    return;
  }
  if (const auto* refusal = std::get_if<NameRefusal>(&result)) {
    const std::uint16_t number = refusal->failureNumber;
    fuzzCheck(number == 54 || number == 64 || number == 68,
              "the name check refuses with 54, 64, 68");
    if (number == 54) fuzzCheck(isDeviceWord(name, "KYBD"), "54 is the keyboard's");
    if (number == 68) {
      fuzzCheck(isDeviceWord(name, "PIPE") || (name.size() >= 2 && name[1] == ':'),
                "68 is the pipe's or another drive's");
    }
    return;
  }
  const DosName& built = std::get<DosName>(result);
  fuzzCheck(built.fullName.size() <= quavrix::kMaxFullNameLength, "at most 129 characters");
  for (const char c : built.fullName) fuzzCheck(c < 'a' || c > 'z', "no small letters");
  const char letter = name.size() >= 2 && name[1] == ':' ? quavrix::asciiCapital(name[0]) : 'C';
  fuzzCheck(built.drive() == letter, "the drive named, else the current one");
  fuzzCheck(!built.components.empty(), "a file has a name");
  std::string joined{letter, ':'};
  for (std::size_t i = 0; i < built.components.size(); ++i) {
    checkComponent(built.components[i], i + 1 == built.components.size());
    joined += '\\';
    joined += built.components[i];
  }
  fuzzCheck(built.fullName == joined, "the full name joins the components");
  // Each "." drops itself and each ".." itself and the component before it.
  const std::vector<std::string> parts = partsFromTop(name, drive);
  const auto ups = std::count(parts.begin(), parts.end(), "..");
  const auto dots = std::count(parts.begin(), parts.end(), ".");
  fuzzCheck(static_cast<std::ptrdiff_t>(parts.size()) - dots - 2 * ups ==
                static_cast<std::ptrdiff_t>(built.components.size()),
            "every component but \".\" and \"..\" is kept, less one for each \"..\"");
  if (input.appendExtension) {
    const std::string& last = built.components.back();
    fuzzCheck(last.size() >= 4 && last.substr(last.size() - 4) == ".ZZM", "the file ends in .ZZM");
  }
}

bool sameResult(const NameCheckResult& a, const NameCheckResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* built = std::get_if<DosName>(&a)) {
    const DosName& other = std::get<DosName>(b);
    return built->fullName == other.fullName && built->components == other.components;
  }
  if (const auto* refusal = std::get_if<NameRefusal>(&a)) {
    return *refusal == std::get<NameRefusal>(b);
  }
  return std::get<ConsoleDevice>(a) == std::get<ConsoleDevice>(b);
}

void checkHostTarget(const DosName& built, const HostTarget& target, MemoryFileSystem& fileSystem) {
  if (const auto* refusal = std::get_if<NameRefusal>(&target)) {
    fuzzCheck(refusal->failureNumber == 68 || refusal->failureNumber == 76,
              "the host refuses with 68 or 76");
    return;
  }
  const std::string& last = built.components.back();
  const std::string base = last.substr(0, last.find('.'));
  if (const auto* device = std::get_if<ReservedDevice>(&target)) {
    fuzzCheck(base == (*device == ReservedDevice::kNull ? "NUL" : "CON"), "only NUL and CON");
    return;
  }
  const std::string& path = std::get<HostFile>(target).path;
  const std::vector<std::string> parts = split(path, '/');
  fuzzCheck(parts.size() == built.components.size(), "one host component for each component");
  std::string directory;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    directory += (i == 0 ? "" : "/") + parts[i];
    fuzzCheck(fileSystem.entryKind(directory) == EntryKind::kDirectory,
              "the directories on the way exist");
  }
  for (const std::string& part : parts) {
    fuzzCheck(!part.empty() && part != "." && part != "..", "host components are names");
  }
}

std::string expectedBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Returns whether `after` is `before` with at most `path` changed, to
// content `allowed` returns true for.
template <typename Allowed>
bool changedAtMost(const Tree& before, const Tree& after, const std::string& path,
                   Allowed allowed) {
  Tree rest = after;
  if (!path.empty() && rest.count(path) != 0) {
    if (!allowed(rest[path])) return false;
    rest.erase(path);
    Tree previous = before;
    previous.erase(path);
    return rest == previous;
  }
  return rest == before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Input input = parse(data, size);

  // The name check on its own, from some current directory, and that it
  // ignores the case of letters.
  const Drive drive{'C', input.currentDirectory};
  const NameCheckResult elsewhere = quavrix::checkName(input.name, drive);
  checkNameResult(input, drive, elsewhere);
  fuzzCheck(sameResult(quavrix::checkName(quavrix::asciiCapitals(input.name), drive), elsewhere),
            "small letters check as capitals");

  // The mapping onto a tree, which must create nothing.
  const NameCheckResult checked = quavrix::checkName(input.name, Drive{});
  checkNameResult(input, Drive{}, checked);
  FaultyMemoryTree mapped;
  const Built entries = build(mapped, input);
  const Tree before = snapshot(mapped.tree);
  std::optional<HostTarget> target;
  if (const auto* built = std::get_if<DosName>(&checked)) {
    target = quavrix::resolveHostName(*built, mapped.files);
    fuzzCheck(snapshot(mapped.tree) == before, "mapping the name creates nothing");
    checkHostTarget(*built, *target, mapped.tree);
  }
  std::optional<std::uint16_t> refused;
  if (const auto* refusal = std::get_if<NameRefusal>(&checked)) refused = refusal->failureNumber;
  if (target) {
    if (const auto* refusal = std::get_if<NameRefusal>(&*target)) refused = refusal->failureNumber;
  }
  std::string targetPath;
  if (target) {
    if (const auto* file = std::get_if<HostFile>(&*target)) targetPath = file->path;
  }

  // The channel on the same tree, built again so that the faults count
  // from the start.
  std::vector<std::string> lines;
  if (input.lineCount > 0) lines.push_back(input.name);
  for (int i = 1; i < input.lineCount; ++i) {
    lines.emplace_back(static_cast<std::size_t>(i * 61 % 160), static_cast<char>('a' + i));
  }
  const std::string expected = expectedBytes(lines);
  FaultyMemoryTree memory;
  (void)build(memory, input);
  RecordingConsole console;
  bool opened = false;
  std::optional<std::uint16_t> failure;
  {
    OutputChannel channel(memory.files, console);
    try {
      channel.open(input.name);
      opened = true;
      for (const std::string& line : lines) channel.writeLine(line);
      channel.closeAll();
    } catch (const RunFailure& raised) {
      failure = raised.number();
    }
    fuzzCheck(!channel.isOpenForTesting(), "the channel is closed after a close or a failure");
    fuzzCheck(memory.tree.openHandleCount() == 0, "no host handle stays open");
  }
  const Tree after = snapshot(memory.tree);
  const auto isOneOfPaths = [&](const std::vector<std::string>& paths) {
    return std::find(paths.begin(), paths.end(), targetPath) != paths.end();
  };

  if (refused) {
    fuzzCheck(!opened && failure == refused, "open raises the refusal of the name");
    fuzzCheck(after == before, "a refused name creates nothing");
    return 0;
  }
  if (failure) {
    fuzzCheck(isOneOf(*failure, kFailureTable), "the failure number is one of the table");
    if (!entries.faults) {
      // Without a failing host call only a directory in the file's place,
      // or another program's hold on the file, keeps a good name from
      // opening.
      fuzzCheck((*failure == 75 && before.count(targetPath + "/") != 0) ||
                    (*failure == 70 && isOneOfPaths(entries.held)),
                "only a directory of that name or a held file keeps a good name from opening");
    }
  }
  if (!opened) {
    // A file that was created before the failure stays, empty.
    fuzzCheck(changedAtMost(before, after, targetPath,
                            [&](const std::optional<std::string>& content) {
                              return before.count(targetPath) != 0 || content == "";
                            }),
              "a failed open changes at most the new file, left empty");
    return 0;
  }
  const bool ownTerminal = !targetPath.empty() && isOneOfPaths(entries.terminals);
  const bool toConsole = std::holds_alternative<ConsoleDevice>(checked) ||
                         (target && std::holds_alternative<ReservedDevice>(*target)) || ownTerminal;
  if (toConsole) {
    fuzzCheck(after == before, "a device stores nothing");
    const bool screen = ownTerminal || (std::holds_alternative<ConsoleDevice>(checked) &&
                                        std::get<ConsoleDevice>(checked) == ConsoleDevice::kScreen);
    const bool null = target && std::holds_alternative<ReservedDevice>(*target) &&
                      std::get<ReservedDevice>(*target) == ReservedDevice::kNull;
    fuzzCheck(console.screenLines == (screen ? lines : std::vector<std::string>{}),
              "the screen gets the lines");
    fuzzCheck(console.standardOutput == (screen || null ? "" : expected),
              "standard output gets the lines");
    return 0;
  }
  fuzzCheck(console.screenLines.empty() && console.standardOutput.empty(),
            "a file goes to no console");
  if (before.count(targetPath) != 0 && !before.at(targetPath)) {
    fuzzCheck(after == before, "a character device stores nothing");
  } else if (!failure) {
    fuzzCheck(changedAtMost(
                  before, after, targetPath,
                  [&](const std::optional<std::string>& content) { return content == expected; }),
              "the one file holds exactly the lines written");
    fuzzCheck(after.count(targetPath) != 0, "the file exists");
  } else {
    // The blocks stored before the failure, or the old content when none was.
    fuzzCheck(changedAtMost(
                  before, after, targetPath,
                  [&](const std::optional<std::string>& content) {
                    return content &&
                           (expected.compare(0, content->size(), *content) == 0 ||
                            (before.count(targetPath) != 0 && before.at(targetPath) == content));
                  }),
              "a failed write leaves what was stored before it");
  }
  return 0;
}
