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

// How much a lossy decoding sounds like its source. A codec keeps neither
// the samples nor, to the sample, where they fall, so the check is of
// loudness and shape: a decoder fed silence or another buffer fails both.
struct Likeness {
  double loudness = 0;     // the decoding's RMS over the source's
  double correlation = 0;  // normalised, over the middle half of the source
  long lag = 0;            // where the decoding's samples best line up
};

// Returns how `decoded` compares with `source`, the lag searched within
// ±`maxLag` samples for the codec's delay.
Likeness likeness(const std::vector<std::int16_t>& decoded, const std::vector<std::int16_t>& source,
                  long maxLag);

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_DECODED_SOUND_H_
