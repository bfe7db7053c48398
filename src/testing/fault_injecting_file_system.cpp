/*
 * Passes file calls on to target_, unless a fault planned by failCall() or shortenWrite() matches
 * the operation and its running count. Calls that open go through openCall(), those on a handle
 * alone through handleCall(), and write() has its own path because it can also succeed in part.
 * Each of these asks nextCall() exactly once, since asking is what counts the call, and then hands
 * its outcome to record(). Faults must therefore be planned before the call they are meant for.
 */
#include "testing/fault_injecting_file_system.h"

#include <algorithm>
#include <utility>

namespace quavrix {

std::string_view fileErrorName(FileError error) {
  switch (error) {
    case FileError::kNone:
      return "none";
    case FileError::kNotFound:
      return "not found";
    case FileError::kPathNotFound:
      return "path not found";
    case FileError::kAccessRefused:
      return "access refused";
    case FileError::kSharingConflict:
      return "sharing conflict";
    case FileError::kWriteProtected:
      return "write-protected";
    case FileError::kNoRoom:
      return "no room";
    case FileError::kNoMoreFiles:
      return "no more files";
    case FileError::kNoMemory:
      return "no memory";
    case FileError::kNoSuchUnit:
      return "no such unit";
    case FileError::kOutOfPaper:
      return "out of paper";
    case FileError::kWriteFault:
      return "write fault";
    case FileError::kDriveNotReady:
      return "drive not ready";
    case FileError::kUnknownMedium:
      return "unknown medium";
    case FileError::kDeviceNotReady:
      return "device not ready";
    case FileError::kDeviceError:
      return "device error";
    case FileError::kOther:
      return "other";
  }
  // Reached only by a value outside the enumerators above.
  return "?";
}

void FaultInjectingFileSystem::failCall(Operation operation, int nth, FileError error) {
  faults_.push_back(Fault{operation, nth, error, std::nullopt});
}

void FaultInjectingFileSystem::shortenWrite(int nth, std::size_t stored) {
  // A set `stored` is what marks a short write, so 0 is valid too: the target is then handed an
  // empty write instead of the call failing.
  faults_.push_back(Fault{Operation::kWrite, nth, FileError::kNone, stored});
}

std::optional<FaultInjectingFileSystem::Fault> FaultInjectingFileSystem::nextCall(
    Operation operation) {
  // Counted before the search, so the first call is number 1; calls that fail by plan count as
  // well. The operation is the index, so kOperations must cover every enumerator.
  const int count = ++callCounts_[static_cast<std::size_t>(operation)];
  for (const Fault& fault : faults_) {
    // When two faults name the same call, the one planned first wins.
    if (fault.operation == operation && fault.nth == count) return fault;
  }
  return std::nullopt;
}

void FaultInjectingFileSystem::record(std::string call, FileError error) {
  if (error != FileError::kNone) {
    call += " -> ";
    call += fileErrorName(error);
  }
  calls_.push_back(std::move(call));
}

OpenResult FaultInjectingFileSystem::openCall(Operation operation, const std::string& call,
                                              OpenResult (FileSystem::*open)(const std::string&),
                                              const std::string& path) {
  OpenResult result;
  if (const auto fault = nextCall(operation)) {
    // The target is not called, so a planned failure of createEmpty() leaves no file behind.
    result.error = fault->error;
  } else {
    // The call through the member pointer is still virtual, so the target's own override runs.
    result = (target_.*open)(path);
  }
  record(call, result.error);
  return result;
}

FileStatus FaultInjectingFileSystem::handleCall(Operation operation, const std::string& call,
                                                FileStatus (FileSystem::*run)(FileHandle),
                                                FileHandle handle) {
  const auto fault = nextCall(operation);
  FileStatus status;
  // A failing close still releases the handle, as the host's does.
  if (!fault || operation == Operation::kClose) status = (target_.*run)(handle);
  // The planned error replaces whatever the target's close returned.
  if (fault) status.error = fault->error;
  record(call, status.error);
  return status;
}

DirectoryListing FaultInjectingFileSystem::listDirectory(const std::string& path) {
  if (const auto fault = nextCall(Operation::kListDirectory)) {
    // Listings are counted for faults but never recorded.
    return DirectoryListing{{}, fault->error};
  }
  return target_.listDirectory(path);
}

OpenResult FaultInjectingFileSystem::openForWriting(const std::string& path) {
  return openCall(Operation::kOpenForWriting, "open " + path, &FileSystem::openForWriting, path);
}

OpenResult FaultInjectingFileSystem::createEmpty(const std::string& path) {
  return openCall(Operation::kCreateEmpty, "create " + path, &FileSystem::createEmpty, path);
}

FileStatus FaultInjectingFileSystem::truncateAtPosition(FileHandle handle) {
  return handleCall(Operation::kTruncate, "truncate", &FileSystem::truncateAtPosition, handle);
}

WriteResult FaultInjectingFileSystem::write(FileHandle handle, std::string_view bytes) {
  std::string call = "write " + std::to_string(bytes.size());
  const auto fault = nextCall(Operation::kWrite);
  WriteResult result;
  // Only a fault without a stored count fails outright, and then the target sees nothing.
  if (fault && !fault->stored) {
    result.error = fault->error;
  } else {
    const std::string_view stored =
        fault ? bytes.substr(0, std::min(*fault->stored, bytes.size())) : bytes;
    result = target_.write(handle, stored);
    // The number is what the target reports as written: shortenWrite(1, 100) and a first write of
    // 512 bytes give "write 512 stored 100" if it takes them all. A limit at or above the size
    // changes nothing and adds no words.
    if (stored.size() != bytes.size()) call += " stored " + std::to_string(result.written);
  }
  record(std::move(call), result.error);
  return result;
}

FileStatus FaultInjectingFileSystem::close(FileHandle handle) {
  return handleCall(Operation::kClose, "close", &FileSystem::close, handle);
}

FileStatus FaultInjectingFileSystem::setRawOutput(FileHandle handle) {
  return handleCall(Operation::kSetRawOutput, "raw", &FileSystem::setRawOutput, handle);
}

}  // namespace quavrix
