// Maps a built DOS name onto the host: drive C: is the working directory,
// each component is found in its host directory ignoring ASCII case, the
// reserved device names are recognised, and bytes from 127 up become their
// code page 437 characters in UTF-8.
#ifndef QUAVRIX_ZZM_HOST_NAME_H_
#define QUAVRIX_ZZM_HOST_NAME_H_

#include <string>
#include <string_view>
#include <variant>

#include "platform/file_system.h"
#include "zzm/name_check.h"

namespace quavrix {

// A file to open, or to create when it does not exist.
struct HostFile {
  std::string path;  // relative to the working directory, "/" between components

  friend bool operator==(const HostFile&, const HostFile&) = default;
};

// The reserved names that have a device here.
enum class ReservedDevice {
  kNull,            // NUL: the lines go nowhere
  kStandardOutput,  // CON: as the device word CONS:
};

using HostTarget = std::variant<HostFile, ReservedDevice, NameRefusal>;

// Returns the host target of `name`: 68 for a drive other than C: and for the
// reserved names without a device here (PRN, AUX, COM1 to COM4, LPT1 to LPT3,
// CLOCK$), 76 when a directory component does not exist. Creates nothing.
// Raises std::bad_alloc when the names or a directory's listing find no
// memory.
[[nodiscard]] HostTarget resolveHostName(const DosName& name, FileSystem& fileSystem);

// Returns `component` with each byte from 127 to 255 replaced by its code
// page 437 character in UTF-8 (127 as U+2302, 255, the no-break space, as
// U+00A0), so that no control byte reaches the host.
[[nodiscard]] std::string hostComponent(std::string_view component);

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_HOST_NAME_H_
