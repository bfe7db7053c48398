/*
 * Runs readZzm over two tables of byte strings, one of layouts it accepts and one of files it
 * refuses. For the first, describe turns the whole result into one text, so a single comparison
 * covers titles, song order, numbers, line positions and lines. For the second, the error text and
 * its line are compared. The expected strings are written in describe's format, so a change to
 * that format means changing them too.
 */
#include "zzm/zzm_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace quavrix {
namespace {

// The songs as "n 'title' @first: line|line|..." on one line each.
std::string describe(const ZzmFile& file) {
  // The title row is there even without a title, as "title ''".
  std::string text = "title '" + file.title + "'\n";
  for (const ZzmSong& song : file.songs) {
    text += std::to_string(song.number) + " '" + song.title + "' @" +
            std::to_string(song.firstLine) + ":";
    for (std::size_t i = 0; i < song.lines.size(); ++i) {
      // The blank comes with the first line, so a song without lines ends at its colon, as in "1
      // '' @2:". An empty line shows as two bars together: "c||d".
      text += i == 0 ? ' ' : '|';
      text += song.lines[i];
      if (i < song.lineNumbers.size() &&
          song.lineNumbers[i] != song.firstLine + static_cast<int>(i)) {
        text += '@';
        text += std::to_string(song.lineNumbers[i]);
      }
    }
    text += "\n";
  }
  return text;
}

struct Case {
  const char* name;
  std::string bytes;
  std::string songs;
};

TEST(ZzmReaderTest, Layouts) {
  const Case cases[] = {
      {"as quavrix writes it",
       "; ZZT Muzic File v1.0\r\n; $TITLE Randomly~Generated~Song\r\n; $GENDATE 27-42-666\r\n"
       "; $GENTIME 12:00:00\r\n; $SONGS BEGIN\r\n; $SONG 1\r\nabc\r\nd3e\r\n; $SONG ENDS\r\n"
       "; $SONG 2\r\n+c\r\n; $SONG ENDS\r\n; $SONGS END\r\n; $EOF\r\n",
       "title 'Randomly Generated Song'\n1 '' @7: abc|d3e\n2 '' @11: +c\n"},
      {"line feeds", "; $SONG 1\nabc\ndef\n", "title ''\n1 '' @2: abc|def\n"},
      {"a byte order mark in front", "\xEF\xBB\xBF; $TITLE Tune\r\nq.c\r\n",
       "title 'Tune'\n1 '' @2: q.c\n"},
      {"carriage returns", "; $SONG 1\rabc\rdef", "title ''\n1 '' @2: abc|def\n"},
      {"mixed line ends and an unended last line", "; $SONG 1\r\na\nb\rc",
       "title ''\n1 '' @2: a|b|c\n"},
      {"marks in any case", "; $song 3\nc\n; $Song Title 3 Theme~One\n",
       "title ''\n3 'Theme One' @2: c\n"},
      {"song titles before their songs",
       "; $TITLE My~File\n; $SONG TITLE 1 Opening\n; $SONG TITLE 2 End~~Part\n; $SONG 1\nc\n"
       "; $SONG 2\nd\n",
       "title 'My File'\n1 'Opening' @5: c\n2 'End  Part' @7: d\n"},
      {"a title for no song is ignored", "; $SONG TITLE 9 Nothing\n; $SONG 1\nc\n",
       "title ''\n1 '' @3: c\n"},
      {"a song ends at any comment", "; $SONG 1\nc\n; a remark\nd\n; $SONG 2\ne\n",
       "title ''\n1 '' @2: c\n2 '' @6: e\n"},
      {"lines outside songs are ignored", "cde\n; $SONG 1\nfga\n; $SONG ENDS\nbbb\n",
       "title ''\n1 '' @3: fga\n"},
      {"empty lines belong to the song", "; $SONG 1\nc\n\nd\n", "title ''\n1 '' @2: c||d\n"},
      {"a marked song may be empty", "; $SONG 1\n; $SONG 2\nc\n",
       "title ''\n1 '' @2:\n2 '' @3: c\n"},
      {"no marks: one song of the lines that are not comments",
       "; ZZT Muzic File\ncde\n; remark\nfga\n", "title ''\n1 '' @2: cde|fga@4\n"},
      {"no marks, the title still counts", "; $TITLE Tune\nq.c\n", "title 'Tune'\n1 '' @2: q.c\n"},
      {"the letter y and other tools' marks",
       "; $SONGS BEGIN\n; $SONG 1\nycyd\n; $SONG ENDS\n; $SONGS END\n; $EOF\n",
       "title ''\n1 '' @3: ycyd\n"},
      {"a mark with a blank before the dollar", ";$SONG 1\nc\n;    $SONG 2\nd\n",
       "title ''\n1 '' @2: c\n2 '' @4: d\n"},
      {"$SONG with words after the number is a comment", "; $SONG 1 extra\nc\n",
       "title ''\n1 '' @2: c\n"},
      {"$SONGS is no song mark", "; $SONGS 1\nc\n", "title ''\n1 '' @2: c\n"},
      {"a line beginning with a blank is no comment", "; $SONG 1\n ; c\n",
       "title ''\n1 '' @2:  ; c\n"},
      {"the same number twice gives two songs", "; $SONG 1\nc\n; $SONG 1\nd\n",
       "title ''\n1 '' @2: c\n1 '' @4: d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZzmReadResult result = readZzm(c.bytes);
    // Ends the test at the first refused case, since its songs would not be worth comparing.
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(describe(result.file), c.songs);
  }
}

TEST(ZzmReaderTest, RefusedFiles) {
  struct Refusal {
    const char* name;
    // A std::string can hold a NUL when built with an explicit length; built from the bare literal
    // it would stop at the NUL.
    std::string bytes;
    std::string error;
    // Stays 0 for errors about the file as a whole; the NUL cases expect the line that holds the
    // byte.
    int line;
  };
  const Refusal cases[] = {
      {"empty", "", "no song in it, not a ZZM file", 0},
      {"only comments", "; one\r\n; two\r\n", "no song in it, not a ZZM file", 0},
      {"only blank lines", "\n  \n\t\n", "no song in it, not a ZZM file", 0},
      {"a NUL byte", std::string("; $SONG 1\nabc\nd\0e\n", 17), "a NUL byte, not a ZZM file", 3},
      {"a NUL byte in a comment", std::string("; x\0\n", 5), "a NUL byte, not a ZZM file", 1},
      {"over 1 MiB", std::string(kMaxZzmFileSize + 1, 'c'), "larger than 1 MiB, not a ZZM file", 0},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const ZzmReadResult result = readZzm(c.bytes);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.errorLine, c.line);
  }
  // Exactly the limit is still accepted, while the table's case one byte longer is refused. The
  // bytes are a single unended line without marks, which is enough to make a song.
  EXPECT_TRUE(readZzm(std::string(kMaxZzmFileSize, 'c')).ok());
}

}  // namespace
}  // namespace quavrix
