// The failure numbers of the host's refusals: the one table from the reason
// that the file system gives to the failure that the song file's step
// raises. Whether a disk or a device refused is already in the reason.
#ifndef QUAVRIX_ZZM_FILE_FAILURE_H_
#define QUAVRIX_ZZM_FILE_FAILURE_H_

#include <cstdint>

#include "platform/file_system.h"

namespace quavrix {

// Where in the channel's life the host refused.
enum class FileStage {
  kOpening,  // opening the existing file, creating it, opening it again
  kStoring,  // the cut before the first block, a block, a close
};

// Returns the failure number that the host's refusal `error` at `stage`
// gives.
// REQUIRES: error != FileError::kNone.
std::uint16_t failureFor(FileError error, FileStage stage);

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_FILE_FAILURE_H_
