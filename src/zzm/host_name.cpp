#include "zzm/host_name.h"

#include <algorithm>
#include <new>
#include <optional>

#include "ascii.h"
#include "platform/cp437.h"
#include "run_failure.h"

namespace quavrix {
namespace {

constexpr char kHostDrive = Drive{}.letter;

std::string joinPath(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  std::string path = directory;
  path += '/';
  path += name;
  return path;
}

// Returns the entry of `directory` that the component `capitals`, typed as
// `typed`, finds: the one of exactly that name, else the first in byte order
// of those equal to it ignoring ASCII case. In a directory that can be
// searched but not listed only names tried can be seen: the capitals (the
// spelling a new file gets), the small letters, then the name as typed.
std::optional<std::string> findEntry(FileSystem& fileSystem, const std::string& directory,
                                     std::string_view capitals, std::string_view typed) {
  const std::string name = hostComponent(capitals);
  const DirectoryListing listing = fileSystem.listDirectory(directory);
  // A listing that found no memory says nothing of what can be seen there.
  if (listing.error == FileError::kNoMemory) throw std::bad_alloc();
  if (listing.error != FileError::kNone) {
    for (const std::string& spelling :
         {name, hostComponent(asciiSmallLetters(capitals)), hostComponent(typed)}) {
      if (fileSystem.entryKind(joinPath(directory, spelling)) != EntryKind::kMissing) {
        return spelling;
      }
    }
    return std::nullopt;
  }
  const std::string* found = nullptr;
  for (const std::string& entry : listing.names) {
    if (entry == name) return name;
    if (equalsIgnoringAsciiCase(entry, name) && (found == nullptr || entry < *found)) {
      found = &entry;
    }
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

// Returns the device or refusal that base name `base` (capitals, before its
// ".") reserves, or nothing for an ordinary name.
std::optional<HostTarget> reservedName(std::string_view base) {
  if (base == "NUL") return ReservedDevice::kNull;
  if (base == "CON") return ReservedDevice::kStandardOutput;
  static constexpr std::string_view kWithoutDevice[] = {
      "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$",
  };
  for (const std::string_view reserved : kWithoutDevice) {
    if (base == reserved) return NameRefusal{failure::kDeviceUnavailable};
  }
  return std::nullopt;
}

// Returns `component` without the "." of an empty extension: DOS opens
// "SUB." as SUB, as it does the name cut to 8.3.
std::string_view withoutEmptyExtension(std::string_view component) {
  if (component.ends_with('.')) component.remove_suffix(1);
  return component;
}

}  // namespace

std::string hostComponent(std::string_view component) {
  std::string host;
  host.reserve(component.size());
  for (const char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    // Text for the host as standard output gets it, but DEL, a control
    // character in a name, as its glyph.
    host += byte == 127 ? cp437Glyph(byte) : cp437Text(byte);
  }
  return host;
}

HostTarget resolveHostName(const DosName& name, FileSystem& fileSystem) {
  if (name.drive() != kHostDrive) return NameRefusal{failure::kDeviceUnavailable};

  std::string directory = ".";
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    const std::optional<std::string> entry =
        findEntry(fileSystem, directory, withoutEmptyExtension(name.components[i]),
                  withoutEmptyExtension(name.typedComponents[i]));
    if (!entry) return NameRefusal{failure::kPathNotFound};
    std::string path = joinPath(directory, *entry);
    if (fileSystem.entryKind(path) != EntryKind::kDirectory) {
      return NameRefusal{failure::kPathNotFound};
    }
    directory = std::move(path);
  }

  const std::string_view last = name.components.back();
  if (auto reserved = reservedName(last.substr(0, last.find('.')))) return *std::move(reserved);

  const std::optional<std::string> entry =
      findEntry(fileSystem, directory, last, name.typedComponents.back());
  return HostFile{joinPath(directory, entry.value_or(hostComponent(last)))};
}

}  // namespace quavrix
