// Feeds arbitrary lines to parseReply and checks what the reply rules imply:
// an accepted reply is the part of the line that the rules pick out (between
// the quotes, or the line without its blanks around it), a comma rejects
// every unquoted line and never reaches an unquoted reply, a quoted reply
// holds no double quote, and blanks, tabs and line feeds in front never
// change the outcome.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/reply_parser.h"
#include "fuzz_check.h"

namespace {

using quavrix::fuzzCheck;
using quavrix::parseReply;

bool isLeadingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

bool onlyBlanks(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// A quoted line: the body after the opening quote up to the closing one (or
// the end), and what follows the closing quote.
void checkQuoted(std::string_view rest, const std::optional<std::string>& reply) {
  const std::string_view body = rest.substr(1);
  const std::size_t close = body.find('"');
  if (close == std::string_view::npos) {
    fuzzCheck(reply.has_value(), "a quoted line without a closing quote is accepted");
    fuzzCheck(*reply == body, "without a closing quote the reply is the rest of the line");
    return;
  }
  fuzzCheck(reply.has_value() == onlyBlanks(body.substr(close + 1)),
            "a closing quote is accepted exactly when only blanks follow");
  if (!reply) return;
  fuzzCheck(*reply == body.substr(0, close), "the reply is the text between the quotes");
  fuzzCheck(reply->find('"') == std::string::npos, "a quoted reply holds no double quote");
}

void checkUnquoted(std::string_view line, std::string_view rest,
                   const std::optional<std::string>& reply) {
  fuzzCheck(reply.has_value() == (line.find(',') == std::string_view::npos),
            "an unquoted line is rejected exactly when it holds a comma");
  if (!reply) return;
  fuzzCheck(reply->find(',') == std::string::npos, "an unquoted reply holds no comma");
  fuzzCheck(rest.substr(0, reply->size()) == *reply, "the reply starts where the skipping stopped");
  fuzzCheck(onlyBlanks(rest.substr(reply->size())), "only blanks are cut off the end");
  fuzzCheck(reply->empty() || reply->back() != ' ', "no blank is left at the end");
  fuzzCheck(reply->empty() || !isLeadingSpace(reply->front()), "nothing to skip is left in front");
  // The reply given back as a line gives itself again.
  if (!reply->empty() && reply->front() != '"') {
    fuzzCheck(parseReply(*reply) == reply, "an unquoted reply parses to itself");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> reply = parseReply(line);

  std::size_t start = 0;
  while (start < line.size() && isLeadingSpace(line[start])) ++start;
  const std::string_view rest = line.substr(start);

  if (reply) {
    fuzzCheck(reply->size() <= rest.size(), "the reply is no longer than the line");
    fuzzCheck(line.find(*reply) != std::string_view::npos, "the reply is a part of the line");
  }
  if (!rest.empty() && rest.front() == '"') {
    checkQuoted(rest, reply);
  } else {
    checkUnquoted(line, rest, reply);
  }

  // What is skipped in front never matters, and blanks at the end matter
  // only inside a quote that is never closed.
  fuzzCheck(parseReply(" \t\n" + std::string(line)) == reply,
            "leading blanks, tabs and line feeds");
  const std::optional<std::string> padded = parseReply(std::string(line) + "  ");
  const bool openQuote =
      !rest.empty() && rest.front() == '"' && rest.find('"', 1) == std::string_view::npos;
  if (openQuote) {
    fuzzCheck(padded == *reply + "  ", "blanks at the end of an open quote belong to the reply");
  } else {
    fuzzCheck(padded == reply, "blanks at the end of a closed reply change nothing");
  }
  return 0;
}
