#include "zzm/name_check.h"

#include <algorithm>
#include <optional>

#include "ascii.h"
#include "run_failure.h"

namespace quavrix {
namespace {

constexpr std::size_t kMaxBaseLength = 8;
constexpr std::size_t kMaxExtensionLength = 3;

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Control codes and the eleven characters that DOS keeps out of names.
bool isRefusedCharacter(char c) {
  if (static_cast<unsigned char>(c) < 32) return true;
  return std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

// Step 1: the device words. Returns the outcome of a name whose fifth
// character is a colon after one of the nine words, or nothing for any
// other name. The option text after the colon always ends in ".zzm", which
// no serial line or printer takes.
std::optional<NameCheckResult> deviceWordOutcome(std::string_view name) {
  struct Row {
    std::string_view word;
    NameCheckResult outcome;
  };
  static const Row kRows[] = {
      {"KYBD", NameRefusal{failure::kBadFileMode}},
      {"SCRN", ConsoleDevice::kScreen},
      {"CONS", ConsoleDevice::kConsoleOutput},
      {"COM1", NameRefusal{failure::kBadFileName}},
      {"COM2", NameRefusal{failure::kBadFileName}},
      {"LPT1", NameRefusal{failure::kBadFileName}},
      {"LPT2", NameRefusal{failure::kBadFileName}},
      {"LPT3", NameRefusal{failure::kBadFileName}},
      {"PIPE", NameRefusal{failure::kDeviceUnavailable}},
  };
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  for (const Row& row : kRows) {
    if (equalsIgnoringAsciiCase(name.substr(0, 4), row.word)) return row.outcome;
  }
  return std::nullopt;
}

// A name's path from the top of its drive.
struct RootedPath {
  char drive = 0;
  std::string path;  // begins with a separator
};

// Steps 2 and 3: the drive, and the current directory in front of a path
// that does not begin at the top. A relative path on another drive has no
// current directory to go by: 68.
std::variant<RootedPath, NameRefusal> rootedPath(std::string_view name, const Drive& drive) {
  RootedPath rooted{drive.letter, {}};
  std::string_view path = name;
  if (name.size() >= 2 && name[1] == ':') {
    rooted.drive = asciiCapital(name[0]);
    path = name.substr(2);
  }
  if (path.empty() || !isSeparator(path.front())) {
    if (rooted.drive != drive.letter) return NameRefusal{failure::kDeviceUnavailable};
    rooted.path = drive.currentDirectory;
    if (rooted.path.empty() || !isSeparator(rooted.path.back())) rooted.path += '\\';
  }
  rooted.path += path;
  return rooted;
}

// Returns the 8.3 form of component `raw` (not empty, not beginning with
// "."), its letters as they are: a "." put in before a ninth base character,
// extension characters after the third dropped. Nothing when a second "."
// comes.
std::optional<std::string> shortName(std::string_view raw) {
  std::string name;
  std::size_t baseLength = 0;
  std::size_t extensionLength = 0;
  bool hasDot = false;
  for (const char c : raw) {
    if (c == '.') {
      if (hasDot) return std::nullopt;
      hasDot = true;
      name += '.';
    } else if (!hasDot && baseLength == kMaxBaseLength) {
      hasDot = true;
      name += '.';
      name += c;
      extensionLength = 1;
    } else if (!hasDot) {
      name += c;
      ++baseLength;
    } else if (extensionLength < kMaxExtensionLength) {
      name += c;
      ++extensionLength;
    }
  }
  return name;
}

// Steps 4 to 6 for one component: adds `raw` to `components` in 8.3 form,
// or drops itself ("."), or itself and the one before (".."). Returns
// whether the component passed.
bool takeComponent(std::string_view raw, bool last, std::vector<std::string>& components) {
  if (std::any_of(raw.begin(), raw.end(), isRefusedCharacter)) return false;
  if (raw == "." || raw == "..") {
    // Either one as the last component would name a directory.
    if (last) return false;
    if (raw == "..") {
      if (components.empty()) return false;
      components.pop_back();
    }
    return true;
  }
  // An empty component (two separators in a row, or one at the end) is no
  // short name either.
  if (raw.empty() || raw.front() == '.') return false;
  if (last && raw.find_first_of("*?") != std::string_view::npos) return false;
  std::optional<std::string> component = shortName(raw);
  if (!component) return false;
  components.push_back(*std::move(component));
  return true;
}

// Steps 4 to 6: returns the components of `rooted` in 8.3 form with their
// letters as typed, or nothing when one of them is refused.
std::optional<std::vector<std::string>> shortComponents(std::string_view rooted) {
  std::vector<std::string> components;
  std::size_t start = 1;
  for (;;) {
    const std::size_t end = rooted.find_first_of("\\/", start);
    const bool last = end == std::string_view::npos;
    if (!takeComponent(rooted.substr(start, last ? end : end - start), last, components)) {
      return std::nullopt;
    }
    if (last) return components;
    start = end + 1;
  }
}

// Step 7: returns the name built on drive `letter` from `typed`, the
// components as typed, or 64 when it has more than 129 characters.
NameCheckResult builtName(char letter, std::vector<std::string> typed) {
  DosName built;
  built.fullName = {letter, ':'};
  for (const std::string& component : typed) {
    built.components.push_back(asciiCapitals(component));
    built.fullName += '\\';
    built.fullName += built.components.back();
  }
  if (built.fullName.size() > kMaxFullNameLength) return NameRefusal{failure::kBadFileName};
  built.typedComponents = std::move(typed);
  return built;
}

}  // namespace

NameCheckResult checkName(std::string_view name, const Drive& drive) {
  if (auto outcome = deviceWordOutcome(name)) return *std::move(outcome);
  const auto rooted = rootedPath(name, drive);
  if (const auto* refusal = std::get_if<NameRefusal>(&rooted)) return *refusal;
  const RootedPath& path = std::get<RootedPath>(rooted);
  std::optional<std::vector<std::string>> components = shortComponents(path.path);
  if (!components) return NameRefusal{failure::kBadFileName};
  return builtName(path.drive, *std::move(components));
}

}  // namespace quavrix
