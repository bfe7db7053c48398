// The name check of the song file's channel: decides whether the name it is
// opened on is a device word, a refused name, or a file, and builds that
// file's full DOS name in capitals ("C:\GAMES\SONG.ZZM").
#ifndef QUAVRIX_ZZM_NAME_CHECK_H_
#define QUAVRIX_ZZM_NAME_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quavrix {

// The one drive there is: its letter and its current directory. Every other
// drive letter names a drive that does not exist.
struct Drive {
  char letter = 'C';
  // Begins with "\"; "\" alone is the drive's top directory.
  std::string_view currentDirectory = "\\";
};

// Where the device words SCRN: and CONS: send the lines.
enum class ConsoleDevice {
  kScreen,         // ordinary console lines
  kConsoleOutput,  // bytes to standard output, each line ended by CR LF
};

// A name that cannot be opened, with the failure number to raise.
struct NameRefusal {
  std::uint16_t failureNumber = 0;

  friend bool operator==(const NameRefusal&, const NameRefusal&) = default;
};

// The full name of a file as the check built it.
struct DosName {
  std::string fullName;  // drive letter, ":\" and the components joined by "\"
  // The directory components from the top, then the file's own; never
  // empty, never "." or "..".
  std::vector<std::string> components;
  // The same components with their letters as the name had them.
  std::vector<std::string> typedComponents;

  char drive() const { return fullName.front(); }
};

using NameCheckResult = std::variant<ConsoleDevice, NameRefusal, DosName>;

// The most characters a built name holds.
inline constexpr std::size_t kMaxFullNameLength = 129;

// Returns what `name` opens, in the order of the check: the device words
// (KYBD 54, COM1, COM2, LPT1 to LPT3 64, PIPE 68), the drive and its current
// directory (68 when a relative name is on another drive), the characters
// and the components (64), the wildcards in the last component (64) and the
// length (64). Bytes from 128 up pass unchanged.
[[nodiscard]] NameCheckResult checkName(std::string_view name, const Drive& drive);

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_NAME_CHECK_H_
