// Reads the bytes of a ZZM song file, in the layout quavrix writes or in the
// layouts other ZZM tools write, into its title and songs.
#ifndef QUAVRIX_ZZM_ZZM_READER_H_
#define QUAVRIX_ZZM_ZZM_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "zzm/zzm_file.h"

namespace quavrix {

// The most bytes a ZZM file may hold.
inline constexpr std::size_t kMaxZzmFileSize = 1024 * 1024;

struct [[nodiscard]] ZzmReadResult {
  ZzmFile file;
  std::string error;  // empty when the bytes are a ZZM file
  int errorLine = 0;  // the line (from 1) the error is found on; 0: the whole file

  bool ok() const { return error.empty(); }
};

// Returns the file that `bytes` hold (after a UTF-8 byte order mark, if
// one stands in front). Lines end in CR LF, LF or CR. A line
// beginning with ';' is a comment or a mark: "; $SONG n" begins song n,
// "; $SONG TITLE n text" names it, "; $TITLE text" names the file ('~'
// stands for a blank in titles); a song ends at the next ';' line, and
// lines outside songs are ignored. Without any "; $SONG n" mark the file is
// one song (number 1) of all its lines that are not comments. Returns an
// error for more than kMaxZzmFileSize bytes, a NUL byte (with its line) or
// a file without a song.
ZzmReadResult readZzm(std::string_view bytes);

}  // namespace quavrix

#endif  // QUAVRIX_ZZM_ZZM_READER_H_
