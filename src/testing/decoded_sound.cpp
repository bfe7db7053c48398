/*
 * Decodes a sound file held in memory and measures how closely decoded samples follow a source.
 * decodeSound lends libsndfile five callbacks that share one Reading, the byte string and an
 * offset into it, through their data pointer. likeness works on plain sample vectors: it first
 * finds the lag on a short window, then scores the middle half at that lag.
 */
#include "testing/decoded_sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quavrix::testsupport {
namespace {

// Borrows the bytes, so the string and this struct must both outlive the SNDFILE handle;
// decodeSound closes the handle before its Reading goes out of scope.
struct Reading {
  const std::string* bytes;
  sf_count_t position = 0;
};

Reading& readingOf(void* data) {
  return *static_cast<Reading*>(data);
}

sf_count_t length(void* data) {
  return static_cast<sf_count_t>(readingOf(data).bytes->size());
}

sf_count_t seek(sf_count_t offset, int whence, void* data) {
  Reading& reading = readingOf(data);
  const sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? reading.position
                                               : length(data);
  // In 100 bytes, offset -8 from the end gives 92, and offset 20 from the end gives 100, not 120.
  // read relies on this range: a position past the end would make its count negative, and huge
  // once cast for memcpy.
  reading.position = std::clamp<sf_count_t>(base + offset, 0, length(data));
  return reading.position;
}

sf_count_t read(void* out, sf_count_t count, void* data) {
  Reading& reading = readingOf(data);
  // Falls to 0 at the end of the bytes, which tells libsndfile that the file is over.
  const sf_count_t taken = std::min(count, length(data) - reading.position);
  std::memcpy(out, reading.bytes->data() + reading.position, static_cast<std::size_t>(taken));
  reading.position += taken;
  return taken;
}

sf_count_t write(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t tell(void* data) {
  return readingOf(data).position;
}

double rms(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  // Summed as double because two full-scale squares, 2^30 each, already overflow a 32-bit int.
  for (const std::int16_t sample : samples) sum += static_cast<double>(sample) * sample;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The normalised correlation of source[from, to) with decoded at `lag`
// further on; where decoded ends it counts as silence.
double correlationAt(const std::vector<std::int16_t>& decoded,
                     const std::vector<std::int16_t>& source, long from, long to, long lag) {
  double both = 0, sourceEnergy = 0, decodedEnergy = 0;
  const long size = static_cast<long>(decoded.size());
  for (long i = from; i < to; ++i) {
    // Unlike decoded, source is read unchecked, so from and to must lie within it.
    const double x = source[static_cast<std::size_t>(i)];
    const double y =
        i + lag >= 0 && i + lag < size ? decoded[static_cast<std::size_t>(i + lag)] : 0;
    both += x * y;
    sourceEnergy += x * x;
    decodedEnergy += y * y;
  }
  // A silent side has no energy to divide by, so it scores 0 rather than NaN.
  return sourceEnergy > 0 && decodedEnergy > 0 ? both / std::sqrt(sourceEnergy * decodedEnergy) : 0;
}

}  // namespace

DecodedSound decodeSound(const std::string& bytes) {
  DecodedSound sound;
  SF_VIRTUAL_IO calls = {length, seek, read, write, tell};
  Reading reading{&bytes};
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&calls, SFM_READ, &info, &reading);
  if (file == nullptr) {
    // With no handle to ask, a null one gives the error of the failed open.
    sound.error = sf_strerror(nullptr);
    return sound;
  }
  sound.format = info.format;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  // Null when the file has no title, and a std::string must not be assigned a null pointer.
  if (const char* title = sf_get_string(file, SF_STR_TITLE)) sound.title = title;
  std::int16_t block[8192];
  for (;;) {
    // Counts single samples, not frames, so the channels of a stereo file end up interleaved in
    // samples.
    const sf_count_t count = sf_read_short(file, block, 8192);
    if (count <= 0) break;
    sound.samples.insert(sound.samples.end(), block, block + count);
  }
  sf_close(file);
  return sound;
}

Likeness likeness(const std::vector<std::int16_t>& decoded, const std::vector<std::int16_t>& source,
                  long maxLag) {
  Likeness result;
  const double sourceRms = rms(source);
  result.loudness = sourceRms > 0 ? rms(decoded) / sourceRms : 0;
  const long size = static_cast<long>(source.size());
  // The lag from a short window at the middle, where a song of seconds has
  // sound: searching the whole middle half at each lag would take minutes
  // under the sanitizers.
  const long window = std::min<long>(size / 2, 16384);
  // For 100000 samples the window is 16384 long and starts at 41808; for 1000 it is 500 long and
  // starts at 250.
  const long windowFrom = (size - window) / 2;
  // Below any correlation, so the first lag is always taken; on a tie the earlier lag stays, and
  // with silence the result is -maxLag.
  double best = -2;
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    const double c = correlationAt(decoded, source, windowFrom, windowFrom + window, lag);
    if (c > best) {
      best = c;
      result.lag = lag;
    }
  }
  result.correlation = correlationAt(decoded, source, size / 4, size - size / 4, result.lag);
  return result;
}

}  // namespace quavrix::testsupport
