// A sound file read back through libsndfile, as a player would read it:
// its format, rate, samples and title tag.
#ifndef QUAVRIX_TESTING_DECODED_SOUND_H_
#define QUAVRIX_TESTING_DECODED_SOUND_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quavrix::testsupport {

struct DecodedSound {
  std::string error;  // libsndfile's, when it could not read the file
  int format = 0;     // libsndfile's major format and codec
  int rate = 0;
  int channels = 0;
  std::string title;
  std::vector<std::int16_t> samples;
};

// Returns the sound of the file `bytes` hold.
DecodedSound decodeSound(const std::string& bytes);

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_DECODED_SOUND_H_
