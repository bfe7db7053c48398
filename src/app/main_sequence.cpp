#include "app/main_sequence.h"

#include <new>
#include <optional>

namespace quavrix {

void MainSequence::run() {
  console_.open();
  console_.clearScreen();
  random_.seedFromTimeOfDay(clock_);
  console_.writeLine("Quavrix");
  console_.writeLine("By Velmo / KTQ");
  console_.writeLine("");
  console_.writeLine("What filename? (do not add .zzm)");
  const std::string reply = readReply();
  console_.writeLine("Generating. . .");
  writer_.writeSongFile(reply);
  console_.writeLine("Done.");
}

std::string MainSequence::readReply() {
  for (;;) {
    const std::string line = console_.readLine();
    try {
      if (std::optional<std::string> reply = rule_(line)) return std::move(*reply);
      console_.writeLine("");
    } catch (const std::bad_alloc&) {
      // No room for the reply's string is the one failure answered here:
      // the user is asked again.
      console_.writeLine("");
      console_.writeLine("Out of string space");
    }
    console_.writeLine("Redo from start");
  }
}

}  // namespace quavrix
