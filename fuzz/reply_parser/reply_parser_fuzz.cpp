// Feeds arbitrary lines to parseReply and compares it with a machine that
// reads the line one byte at a time, as the PC's line input reads a field,
// then checks what the rules imply whatever the line: blanks, tabs and line
// feeds in front never change the outcome, blanks at the end change it only
// inside a quote left open, and an accepted reply, quoted, gives itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/reply_parser.h"
#include "fuzz_check.h"

namespace {

using quavrix::fuzzCheck;
using quavrix::parseReply;

// The reply rules as a machine fed one byte at a time.
std::optional<std::string> readField(std::string_view line) {
  enum class State { kInFront, kPlain, kQuoted, kAfterQuote };
  State state = State::kInFront;
  std::string field;
  std::string blanks;  // plain blanks that count only if more text follows
  for (const char c : line) {
    switch (state) {
      case State::kInFront:
        if (c == ' ' || c == '\t' || c == '\n') break;
        if (c == '"') {
          state = State::kQuoted;
          break;
        }
        state = State::kPlain;
        [[fallthrough]];
      case State::kPlain:
        if (c == ',') return std::nullopt;
        if (c == ' ') {
          blanks += c;
          break;
        }
        field += blanks;
        blanks.clear();
        field += c;
        break;
      case State::kQuoted:
        if (c == '"') {
          state = State::kAfterQuote;
        } else {
          field += c;
        }
        break;
      case State::kAfterQuote:
        if (c != ' ') return std::nullopt;
        break;
    }
  }
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> reply = parseReply(line);
  fuzzCheck(reply == readField(line), "the reply is the field that the line input reads");
  if (reply) fuzzCheck(line.find(*reply) != std::string::npos, "the reply is a part of the line");

  fuzzCheck(parseReply(" \t\n" + line) == reply, "leading blanks, tabs and line feeds");
  const std::size_t start = line.find_first_not_of(" \t\n");
  const bool openQuote = start != std::string::npos && line[start] == '"' &&
                         line.find('"', start + 1) == std::string::npos;
  const std::optional<std::string> padded = parseReply(line + "  ");
  if (openQuote) {
    fuzzCheck(padded == *reply + "  ", "blanks at the end of an open quote belong to the reply");
  } else {
    fuzzCheck(padded == reply, "blanks at the end of a closed reply change nothing");
  }

  if (reply && reply->find('"') == std::string::npos) {
    fuzzCheck(parseReply("\"" + *reply + "\"") == reply, "a reply in quotes gives itself");
  }
  return 0;
}
