// The program's own run from the first step to "Done.": the console, the
// seed, the banner and the question, the reply, and the song file.
#ifndef QUAVRIX_APP_MAIN_SEQUENCE_H_
#define QUAVRIX_APP_MAIN_SEQUENCE_H_

#include <optional>
#include <string>
#include <string_view>

#include "app/reply_parser.h"
#include "console/console.h"
#include "generate/random_source.h"
#include "platform/clock.h"
#include "zzm/song_file_writer.h"

namespace quavrix {

class MainSequence {
 public:
  // The rule that turns a typed line into the reply (parseReply); tests
  // give one that finds no room for the reply's string.
  using ReplyRule = std::optional<std::string> (*)(std::string_view line);

  MainSequence(Console& console, RandomSource& random, const Clock& clock, SongFileWriter& writer,
               ReplyRule rule = parseReply)
      : console_(console), random_(random), clock_(clock), writer_(writer), rule_(rule) {}

  // Runs the dialogue and writes the song file. Returns after "Done.".
  // Raises RunFailure when a step fails, RunBreak on the break key.
  void run();

  // Reads lines until one is a reply of the accepted form, answering every
  // other with "Redo from start". Returns the reply.
  std::string readReply();

 private:
  Console& console_;
  RandomSource& random_;
  const Clock& clock_;
  SongFileWriter& writer_;
  ReplyRule rule_;
};

}  // namespace quavrix

#endif  // QUAVRIX_APP_MAIN_SEQUENCE_H_
