// The rule by which the typed line becomes the reply: the file name without
// its extension, taken apart as the PC's line input takes apart one field.
#ifndef QUAVRIX_APP_REPLY_PARSER_H_
#define QUAVRIX_APP_REPLY_PARSER_H_

#include <optional>
#include <string>
#include <string_view>

namespace quavrix {

// Returns the reply that `line` gives, or nullopt when the line has the wrong
// form. Blanks, tabs and line feeds at the start are skipped. A double quote
// then opens a quoted reply: every byte up to the next double quote (or the
// end of the line); after the closing quote only blanks may follow. Anything
// else runs up to the first comma, which rejects the line, or to the end, and
// loses its trailing blanks (byte 32 only). A line of blanks is the empty
// reply.
std::optional<std::string> parseReply(std::string_view line);

}  // namespace quavrix

#endif  // QUAVRIX_APP_REPLY_PARSER_H_
