// Encodes samples into a sound file through libsndfile: WAV (RF64 past
// 4 GiB), FLAC, Ogg Vorbis, Ogg Opus or MP3, with the title tag, into an
// OutputFile. A stream that cannot be gone back into gets the bytes in
// order: a WAV's header is then made beforehand for the known length.
#ifndef QUAVRIX_PLAYER_SOUND_FILE_WRITER_H_
#define QUAVRIX_PLAYER_SOUND_FILE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "player/render_to_file.h"
#include "player/sound_format.h"

struct sf_private_tag;

namespace quavrix {

struct SoundFileSettings {
  SoundFormat format = SoundFormat::kWav;
  int rate = 48000;
  std::optional<int> quality;  // 0 to kMaxQuality; nothing: the codec's default
  std::string title;           // the title tag; empty: none
  std::uint64_t samples = 0;   // how many samples will be written
};

class SoundFileWriter : public SampleSink {
 public:
  SoundFileWriter() = default;
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;
  // Drops an unfinished encoding.
  ~SoundFileWriter() override;

  // Starts the file on `output`, which must outlive the writer. Returns
  // false with error() set when the format cannot be written there, or at
  // all by this libsndfile.
  // REQUIRES: settings.quality only for a format that takes one.
  [[nodiscard]] bool open(OutputFile& output, const SoundFileSettings& settings);
  [[nodiscard]] bool write(std::span<const std::int16_t> samples) override;
  // Ends the encoding and completes the file's header. Returns false with
  // error() set when that fails.
  [[nodiscard]] bool close();

  // Returns why the last call failed.
  const std::string& error() const { return error_; }

  // The adapter libsndfile's virtual I/O calls into; public for its
  // callbacks only.
  struct Stream {
    OutputFile* output = nullptr;
    std::int64_t position = 0;
    std::int64_t length = 0;
    bool failed = false;
    // A stream in order: the header known beforehand, written in place of
    // what libsndfile first writes there.
    std::vector<std::uint8_t> header;
  };

 private:
  bool fail(std::string reason);

  Stream stream_;
  std::uint64_t samples_ = 0;
  sf_private_tag* file_ = nullptr;
  std::string error_;
};

// Returns whether this host's libsndfile can write `format`.
bool canWriteFormat(SoundFormat format);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SOUND_FILE_WRITER_H_
