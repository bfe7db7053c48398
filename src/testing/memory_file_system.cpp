/*
 * Keeps the tree as one flat map from full path to node, and the open handles as a second map from
 * number to path and position. An operation on a handle looks its path up anew, so what it writes
 * is at once what fileContent returns. The add calls store a node as told without looking at its
 * parent, while createEmpty checks it. The FileSystem operations report a refusal as a FileError
 * value and leave the tree unchanged.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <utility>

namespace quavrix {
namespace {

constexpr std::string_view kTop = ".";

// "dir/a/b" gives "dir/a" and "dir" gives ".". The top gives itself, so a walk upwards must stop
// at kTop and a listing must skip it.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(kTop) : path.substr(0, slash);
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  nodes_[std::string(kTop)] = Node{.kind = EntryKind::kDirectory};
}

// Like the other add calls, this replaces a node already at `path`, dropping its bytes and marks.
void MemoryFileSystem::addDirectory(const std::string& path) {
  nodes_[path] = Node{.kind = EntryKind::kDirectory};
}

void MemoryFileSystem::addUnlistableDirectory(const std::string& path) {
  nodes_[path] = Node{.kind = EntryKind::kDirectory, .unlistable = true};
}

void MemoryFileSystem::addFile(const std::string& path, std::string bytes) {
  nodes_[path] = Node{.kind = EntryKind::kFile, .bytes = std::move(bytes)};
}

void MemoryFileSystem::addCharacterDevice(const std::string& path) {
  nodes_[path] = Node{.kind = EntryKind::kCharacterDevice};
}

void MemoryFileSystem::addOwnTerminal(const std::string& path) {
  nodes_[path] = Node{.kind = EntryKind::kCharacterDevice, .ownTerminal = true};
}

void MemoryFileSystem::holdElsewhere(const std::string& path) {
  // at() throws std::out_of_range for a path that was not added before.
  nodes_.at(path).heldElsewhere = true;
}

std::optional<std::string> MemoryFileSystem::fileContent(const std::string& path) const {
  const auto node = nodes_.find(path);
  if (node == nodes_.end() || node->second.kind != EntryKind::kFile) return std::nullopt;
  return node->second.bytes;
}

std::vector<std::string> MemoryFileSystem::paths() const {
  std::vector<std::string> result;
  for (const auto& [path, node] : nodes_) {
    if (path == kTop) continue;
    result.push_back(node.kind == EntryKind::kDirectory ? path + "/" : path);
  }
  return result;
}

bool MemoryFileSystem::parentIsDirectory(const std::string& path) const {
  const auto parent = nodes_.find(parentOf(path));
  return parent != nodes_.end() && parent->second.kind == EntryKind::kDirectory;
}

// For "file/a/b" the walk finds no "file/a", then finds "file", which is no directory: true. For
// "missing/file" it reaches the top without finding anything: false.
bool MemoryFileSystem::fileOnTheWay(const std::string& path) const {
  for (std::string above = parentOf(path); above != kTop; above = parentOf(above)) {
    const auto node = nodes_.find(above);
    if (node != nodes_.end()) return node->second.kind != EntryKind::kDirectory;
  }
  return false;
}

// Returns null for a handle that is closed or was never given out. The pointer stays valid while
// other nodes are added, since a std::map does not move its elements.
MemoryFileSystem::Node* MemoryFileSystem::nodeOf(FileHandle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return nullptr;
  const auto node = nodes_.find(open->second.path);
  return node == nodes_.end() ? nullptr : &node->second;
}

DirectoryListing MemoryFileSystem::listDirectory(const std::string& path) {
  DirectoryListing listing;
  const auto node = nodes_.find(path);
  if (node == nodes_.end() || node->second.kind != EntryKind::kDirectory) {
    listing.error = FileError::kPathNotFound;
  } else if (node->second.unlistable) {
    listing.error = FileError::kAccessRefused;
  } else {
    const std::string prefix = path == kTop ? "" : path + "/";
    for (const auto& [child, unused] : nodes_) {
      // Comparing parents keeps deeper entries out: "dir/file" is listed for "dir" as "file", but
      // not for ".".
      if (child == kTop || parentOf(child) != path) continue;
      listing.names.push_back(child.substr(prefix.size()));
    }
    // Real directories come in no order; a reversed one catches a caller
    // that relies on byte order.
    std::reverse(listing.names.begin(), listing.names.end());
  }
  return listing;
}

EntryKind MemoryFileSystem::entryKind(const std::string& path) {
  const auto node = nodes_.find(path);
  return node == nodes_.end() ? EntryKind::kMissing : node->second.kind;
}

OpenResult MemoryFileSystem::openNode(const std::string& path) {
  // Numbers are not used again, so a closed handle stays unknown instead of reaching a later file.
  const FileHandle handle = nextHandle_++;
  handles_[handle] = OpenFile{path, 0};
  return OpenResult{handle};
}

OpenResult MemoryFileSystem::openForWriting(const std::string& path) {
  const auto node = nodes_.find(path);
  if (node == nodes_.end()) {
    // As for the host, a missing directory on the way leaves no file to
    // find, while a file in a directory's place is a path not found.
    return OpenResult{-1, fileOnTheWay(path) ? FileError::kPathNotFound : FileError::kNotFound};
  }
  if (node->second.kind == EntryKind::kDirectory) return OpenResult{-1, FileError::kAccessRefused};
  if (node->second.heldElsewhere) return OpenResult{-1, FileError::kSharingConflict};
  return openNode(path);
}

OpenResult MemoryFileSystem::createEmpty(const std::string& path) {
  const auto node = nodes_.find(path);
  if (node != nodes_.end()) {
    if (node->second.kind == EntryKind::kDirectory) {
      return OpenResult{-1, FileError::kAccessRefused};
    }
    // An existing file keeps its bytes here; a caller that wants it empty must cut it with
    // truncateAtPosition.
    return openNode(path);
  }
  if (!parentIsDirectory(path)) return OpenResult{-1, FileError::kPathNotFound};
  nodes_[path] = Node{.kind = EntryKind::kFile};
  return openNode(path);
}

FileStatus MemoryFileSystem::truncateAtPosition(FileHandle handle) {
  Node* node = nodeOf(handle);
  if (node == nullptr || node->kind != EntryKind::kFile) return FileStatus{FileError::kOther};
  // A new handle stands at 0, so cutting right after opening removes everything. The lookup with
  // [] adds no entry, because nodeOf has already found the handle.
  node->bytes.resize(handles_[handle].position);
  return FileStatus{};
}

WriteResult MemoryFileSystem::write(FileHandle handle, std::string_view bytes) {
  Node* node = nodeOf(handle);
  if (node == nullptr) return WriteResult{0, FileError::kOther};
  if (node->kind == EntryKind::kFile) {
    std::size_t& position = handles_[handle].position;
    // Writing "XYZ" at position 4 of "abcdef" first grows the file to 7 bytes, then gives
    // "abcdXYZ". If another handle has cut the file below this position, the growth fills the gap
    // with zero bytes, where replace alone would throw.
    if (node->bytes.size() < position + bytes.size()) node->bytes.resize(position + bytes.size());
    node->bytes.replace(position, bytes.size(), bytes);
    position += bytes.size();
  }
  return WriteResult{bytes.size()};
}

FileStatus MemoryFileSystem::close(FileHandle handle) {
  if (handles_.erase(handle) == 0) return FileStatus{FileError::kOther};
  return FileStatus{};
}

HandleKind MemoryFileSystem::handleKind(FileHandle handle) {
  const Node* node = nodeOf(handle);
  // An unknown handle counts as a disk file too, which makes setRawOutput refuse it.
  if (node == nullptr || node->kind != EntryKind::kCharacterDevice) return HandleKind::kDiskFile;
  return node->ownTerminal ? HandleKind::kOwnTerminal : HandleKind::kDevice;
}

FileStatus MemoryFileSystem::setRawOutput(FileHandle handle) {
  if (handleKind(handle) == HandleKind::kDiskFile) return FileStatus{FileError::kOther};
  return FileStatus{};
}

}  // namespace quavrix
