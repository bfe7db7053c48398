#include "zzm/name_check.h"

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

// Returns the outcome of the device word `word` (four characters), or
// nothing when it is none of the nine. The option text after the colon always
// ends in ".zzm", which no serial line or printer takes.
std::optional<NameCheckResult> deviceWordOutcome(std::string_view word) {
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
  for (const Row& row : kRows) {
    if (equalsIgnoringAsciiCase(word, row.word)) return row.outcome;
  }
  return std::nullopt;
}

// Returns the 8.3 name built from `raw` (not empty, not beginning with "."):
// capitals, a "." put in before a ninth base character, extension characters
// after the third dropped. Nothing when a second "." comes.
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
      name += asciiCapital(c);
      extensionLength = 1;
    } else if (!hasDot) {
      name += asciiCapital(c);
      ++baseLength;
    } else if (extensionLength < kMaxExtensionLength) {
      name += asciiCapital(c);
      ++extensionLength;
    }
  }
  return name;
}

}  // namespace

NameCheckResult checkName(std::string_view name, const Drive& drive) {
  constexpr NameRefusal kBadName{failure::kBadFileName};

  if (name.size() >= 5 && name[4] == ':') {
    if (auto outcome = deviceWordOutcome(name.substr(0, 4))) return *std::move(outcome);
  }

  char letter = drive.letter;
  std::string_view path = name;
  if (name.size() >= 2 && name[1] == ':') {
    letter = asciiCapital(name[0]);
    path = name.substr(2);
  }

  // From here on the path begins with a separator: the top of the drive.
  std::string rooted;
  if (path.empty() || !isSeparator(path.front())) {
    if (letter != drive.letter) return NameRefusal{failure::kDeviceUnavailable};
    rooted = drive.currentDirectory;
    if (rooted.empty() || !isSeparator(rooted.back())) rooted += '\\';
  }
  rooted += path;

  std::vector<std::string> components;
  std::size_t start = 1;
  for (;;) {
    const std::size_t end = rooted.find_first_of("\\/", start);
    const bool last = end == std::string::npos;
    const std::string_view raw =
        std::string_view(rooted).substr(start, last ? std::string::npos : end - start);
    for (const char c : raw) {
      if (isRefusedCharacter(c)) return kBadName;
    }
    if (raw == "." || raw == "..") {
      // Either one as the last component would name a directory.
      if (last) return kBadName;
      if (raw == "..") {
        if (components.empty()) return kBadName;
        components.pop_back();
      }
    } else {
      // An empty component (two separators in a row, or one at the end) is
      // no short name either.
      if (raw.empty() || raw.front() == '.') return kBadName;
      if (last && raw.find_first_of("*?") != std::string_view::npos) return kBadName;
      std::optional<std::string> component = shortName(raw);
      if (!component) return kBadName;
      components.push_back(*std::move(component));
    }
    if (last) break;
    start = end + 1;
  }

  DosName built;
  built.fullName = {letter, ':'};
  for (const std::string& component : components) {
    built.fullName += '\\';
    built.fullName += component;
  }
  if (built.fullName.size() > kMaxFullNameLength) return kBadName;
  built.components = std::move(components);
  return built;
}

}  // namespace quavrix
