#include "testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quavrix {
namespace {

constexpr std::string_view kTop = ".";

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(kTop) : path.substr(0, slash);
}

std::string errorName(int error) {
  const char* name = ::strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  nodes_[std::string(kTop)] = Node{EntryKind::kDirectory, {}};
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  nodes_[path] = Node{EntryKind::kDirectory, {}};
}

void MemoryFileSystem::addFile(const std::string& path, std::string bytes) {
  nodes_[path] = Node{EntryKind::kFile, std::move(bytes)};
}

void MemoryFileSystem::addCharacterDevice(const std::string& path) {
  nodes_[path] = Node{EntryKind::kCharacterDevice, {}};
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

void MemoryFileSystem::failCall(Operation operation, int nth, int error) {
  faults_.push_back(Fault{operation, nth, error, std::nullopt});
}

void MemoryFileSystem::shortenWrite(int nth, std::size_t stored) {
  faults_.push_back(Fault{Operation::kWrite, nth, 0, stored});
}

std::optional<MemoryFileSystem::Fault> MemoryFileSystem::nextCall(Operation operation) {
  const int count = ++callCounts_[static_cast<std::size_t>(operation)];
  for (const Fault& fault : faults_) {
    if (fault.operation == operation && fault.nth == count) return fault;
  }
  return std::nullopt;
}

int MemoryFileSystem::parentError(const std::string& path) const {
  const auto parent = nodes_.find(parentOf(path));
  if (parent == nodes_.end()) return ENOENT;
  return parent->second.kind == EntryKind::kDirectory ? 0 : ENOTDIR;
}

void MemoryFileSystem::record(std::string call, int error) {
  if (error != 0) call += " -> " + errorName(error);
  calls_.push_back(std::move(call));
}

MemoryFileSystem::Node* MemoryFileSystem::nodeOf(FileHandle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return nullptr;
  const auto node = nodes_.find(open->second.path);
  return node == nodes_.end() ? nullptr : &node->second;
}

DirectoryListing MemoryFileSystem::listDirectory(const std::string& path) {
  DirectoryListing listing;
  if (const auto fault = nextCall(Operation::kListDirectory)) {
    listing.error = fault->error;
    return listing;
  }
  const auto node = nodes_.find(path);
  if (node == nodes_.end()) {
    listing.error = ENOENT;
  } else if (node->second.kind != EntryKind::kDirectory) {
    listing.error = ENOTDIR;
  } else {
    const std::string prefix = path == kTop ? "" : path + "/";
    for (const auto& [child, unused] : nodes_) {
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

OpenResult MemoryFileSystem::openForWriting(const std::string& path) {
  OpenResult result;
  if (const auto fault = nextCall(Operation::kOpenForWriting)) {
    result.error = fault->error;
  } else if (const auto node = nodes_.find(path); node == nodes_.end()) {
    const int parent = parentError(path);
    result.error = parent != 0 ? parent : ENOENT;
  } else if (node->second.kind == EntryKind::kDirectory) {
    result.error = EISDIR;
  } else {
    result.handle = nextHandle_++;
    handles_[result.handle] = OpenFile{path, 0};
  }
  record("open " + path, result.error);
  return result;
}

OpenResult MemoryFileSystem::createEmpty(const std::string& path) {
  OpenResult result;
  if (const auto fault = nextCall(Operation::kCreateEmpty)) {
    result.error = fault->error;
  } else if (nodes_.count(path) != 0) {
    result.error = EEXIST;
  } else if (const int parent = parentError(path); parent != 0) {
    result.error = parent;
  } else {
    nodes_[path] = Node{EntryKind::kFile, {}};
    result.handle = nextHandle_++;
    handles_[result.handle] = OpenFile{path, 0};
  }
  record("create " + path, result.error);
  return result;
}

FileStatus MemoryFileSystem::truncateAtPosition(FileHandle handle) {
  FileStatus status;
  Node* node = nodeOf(handle);
  if (const auto fault = nextCall(Operation::kTruncate)) {
    status.error = fault->error;
  } else if (node == nullptr) {
    status.error = EBADF;
  } else if (node->kind != EntryKind::kFile) {
    status.error = EINVAL;
  } else {
    node->bytes.resize(handles_[handle].position);
  }
  record("truncate", status.error);
  return status;
}

WriteResult MemoryFileSystem::write(FileHandle handle, std::string_view bytes) {
  WriteResult result;
  std::string call = "write " + std::to_string(bytes.size());
  Node* node = nodeOf(handle);
  const auto fault = nextCall(Operation::kWrite);
  if (fault && !fault->stored) {
    result.error = fault->error;
  } else if (node == nullptr) {
    result.error = EBADF;
  } else {
    const std::size_t stored = fault ? std::min(*fault->stored, bytes.size()) : bytes.size();
    if (stored != bytes.size()) call += " stored " + std::to_string(stored);
    if (node->kind == EntryKind::kFile) {
      std::size_t& position = handles_[handle].position;
      if (node->bytes.size() < position + stored) node->bytes.resize(position + stored);
      node->bytes.replace(position, stored, bytes.substr(0, stored));
      position += stored;
    }
    result.written = stored;
  }
  record(std::move(call), result.error);
  return result;
}

FileStatus MemoryFileSystem::close(FileHandle handle) {
  FileStatus status;
  const auto fault = nextCall(Operation::kClose);
  if (handles_.erase(handle) == 0) {
    status.error = EBADF;
  } else if (fault) {
    status.error = fault->error;
  }
  record("close", status.error);
  return status;
}

bool MemoryFileSystem::isCharacterDevice(FileHandle handle) {
  const Node* node = nodeOf(handle);
  return node != nullptr && node->kind == EntryKind::kCharacterDevice;
}

FileStatus MemoryFileSystem::setRawOutput(FileHandle handle) {
  FileStatus status;
  if (const auto fault = nextCall(Operation::kSetRawOutput)) {
    status.error = fault->error;
  } else if (!isCharacterDevice(handle)) {
    status.error = ENOTTY;
  }
  record("raw", status.error);
  return status;
}

}  // namespace quavrix
