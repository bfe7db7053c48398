#include "testing/decoded_sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace quavrix::testsupport {
namespace {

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
  reading.position = std::clamp<sf_count_t>(base + offset, 0, length(data));
  return reading.position;
}

sf_count_t read(void* out, sf_count_t count, void* data) {
  Reading& reading = readingOf(data);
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

}  // namespace

DecodedSound decodeSound(const std::string& bytes) {
  DecodedSound sound;
  SF_VIRTUAL_IO calls = {length, seek, read, write, tell};
  Reading reading{&bytes};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&calls, SFM_READ, &info, &reading);
  if (file == nullptr) {
    sound.error = sf_strerror(nullptr);
    return sound;
  }
  sound.format = info.format;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  if (const char* title = sf_get_string(file, SF_STR_TITLE)) sound.title = title;
  std::int16_t block[8192];
  for (;;) {
    const sf_count_t count = sf_read_short(file, block, 8192);
    if (count <= 0) break;
    sound.samples.insert(sound.samples.end(), block, block + count);
  }
  sf_close(file);
  return sound;
}

}  // namespace quavrix::testsupport
