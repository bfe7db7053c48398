/*
 * Feeds parseReply a table of lines, each with the reply it must give or nullopt for a line it
 * must reject. The rows cover plain replies, quoted replies and the edges between them, such as
 * which blanks survive and where a comma or quote is an ordinary character.
 */
#include "app/reply_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quavrix {
namespace {

TEST(ParseReplyTest, TheFormsOfTheLine) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<std::string> reply;  // nullopt: rejected
  };
  // An empty string and nullopt are different results here: blanks only give the empty reply, a
  // comma rejects the line. In the row with x after the closing quote, close is 5 and the search
  // from index 6 stops at x, hence nullopt.
  const Case cases[] = {
      {"a plain name", "mysong", "mysong"},
      {"blanks around a name", "  song  ", "song"},
      {"an empty line", "", ""},
      {"blanks only", "     ", ""},
      {"tabs and line feeds at the start are skipped", "\t\n \tsong", "song"},
      {"only blanks are trimmed at the end", "song\t", "song\t"},
      {"a line feed at the end stays", "song\n", "song\n"},
      {"blanks inside stay", "my  song ", "my  song"},
      {"a comma in the middle", "a,b", std::nullopt},
      {"a comma first", ",ab", std::nullopt},
      {"a comma last", "ab,", std::nullopt},
      {"a comma alone after blanks", "   ,", std::nullopt},
      {"a double quote in the middle is a character", "my\"song", "my\"song"},
      {"a double quote at the end of an unquoted name", "song\"", "song\""},
      {"quoted with blanks inside", "\" my song \"", " my song "},
      {"quoted after blanks", "  \"song\"", "song"},
      {"quoted, closing quote then blanks", "\"song\"   ", "song"},
      {"quoted, closing quote then another character", "\"song\"x", std::nullopt},
      {"quoted, closing quote then a comma", "\"so\",ng", std::nullopt},
      {"quoted, closing quote then a tab", "\"song\"\t", std::nullopt},
      {"quoted without a closing quote keeps trailing blanks", "\"song  ", "song  "},
      {"quoted may hold a comma", "\"a,b\"", "a,b"},
      {"an empty quoted reply", "\"\"", ""},
      {"a lone double quote", "\"", ""},
      {"a reply already ending in .zzm", "song.zzm", "song.zzm"},
      {"bytes above 127 pass unchanged", "\x82t\xe9", "\x82t\xe9"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseReply(c.line), c.reply);
  }
}

}  // namespace
}  // namespace quavrix
