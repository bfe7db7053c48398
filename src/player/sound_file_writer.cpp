/*
 * Connects libsndfile to an OutputFile through callbacks that share one Stream: a position, the
 * length so far and a failure flag. A callback can only report a short count, so it sets the flag,
 * and the writer turns that into the output's error text after the library call. For a WAV to an
 * output that cannot seek, opening first encodes equally long silence into memory and keeps the
 * finished header, which then replaces the provisional one. The calls go open, write as often as
 * needed, close, and such a WAV must receive exactly the number of samples announced.
 */
#include "player/sound_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quavrix {
namespace {

using Stream = SoundFileWriter::Stream;

// Room for a WAV header made beforehand: its chunks before the samples.
constexpr std::size_t kHeaderRoom = 65536;

// A WAV whose samples and header pass 4 GiB is written as RF64.
constexpr std::uint64_t kWavLimit = 0xFFFFFFFFull - kHeaderRoom;

// Only WAV depends on the number of samples, so canWriteFormat can ask with 0.
int formatCode(SoundFormat format, std::uint64_t samples) {
  switch (format) {
    case SoundFormat::kWav:
      // A mono 16-bit sample takes 2 bytes. The limit is 4,294,901,759 bytes, so 2,147,450,879
      // samples still make a WAV and one more makes an RF64.
      return (2 * samples > kWavLimit ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    case SoundFormat::kFlac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFormat::kVorbis:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFormat::kOpus:
      return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case SoundFormat::kMp3:
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

// `data` is the &stream_ that open() hands to sf_open_virtual, so the writer must stay at its
// address while the file is open.
Stream& streamOf(void* data) {
  return *static_cast<Stream*>(data);
}

sf_count_t streamLength(void* data) {
  return streamOf(data).length;
}

// Moves only the position, since the output is given an offset with each read and write. A place
// past the end is accepted here, and one before the start is refused with the position unchanged.
sf_count_t streamSeek(sf_count_t offset, int whence, void* data) {
  Stream& stream = streamOf(data);
  const sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? stream.position
                                               : stream.length;
  if (base + offset < 0) return -1;
  stream.position = base + offset;
  return stream.position;
}

sf_count_t streamRead(void* bytes, sf_count_t count, void* data) {
  Stream& stream = streamOf(data);
  // Returns 0 as at the end of a file, without marking the stream as failed.
  if (!stream.output->seekable() || count <= 0) return 0;
  const std::int64_t read = stream.output->readAt(
      static_cast<std::uint64_t>(stream.position),
      std::span(static_cast<std::uint8_t*>(bytes), static_cast<std::size_t>(count)));
  if (read < 0) {
    stream.failed = true;
    return 0;
  }
  stream.position += read;
  return read;
}

// Writes to a stream in order: what goes over bytes already sent (a
// header completed at the end) cannot be sent again and is left out; the
// header known beforehand goes out in place of the first one.
bool writeInOrder(Stream& stream, const std::uint8_t* bytes, std::int64_t count) {
  const std::int64_t end = stream.position + count;
  if (stream.position > stream.length) return false;  // a gap cannot be sent
  // Reports success for bytes that have all been sent already, so that libsndfile's rewriting of
  // its header does not count as a failure.
  if (end <= stream.length) return true;
  // Starts at the first unsent byte. With 44 bytes sent, no prepared header beyond them, and 10
  // bytes written at position 40, the last 6 go out, from bytes + 4.
  std::int64_t from = stream.length;
  std::array<std::uint8_t, 4096> replaced;
  while (from < end) {
    const std::int64_t headerSize = static_cast<std::int64_t>(stream.header.size());
    std::span<const std::uint8_t> part;
    // Up to the header's size the prepared bytes go out and those of libsndfile are ignored, at
    // most 4096 at a time: a header of 5000 takes parts of 4096 and 904. A write that runs past
    // the header continues with its own bytes in the next round.
    if (from < headerSize) {
      const std::size_t size = static_cast<std::size_t>(
          std::min<std::int64_t>({end, headerSize, from + std::int64_t{replaced.size()}}) - from);
      std::memcpy(replaced.data(), stream.header.data() + from, size);
      part = std::span<const std::uint8_t>(replaced.data(), size);
    } else {
      part = std::span(bytes + (from - stream.position), static_cast<std::size_t>(end - from));
    }
    if (!stream.output->writeAt(static_cast<std::uint64_t>(from), part)) return false;
    from += static_cast<std::int64_t>(part.size());
  }
  stream.length = end;
  return true;
}

sf_count_t streamWrite(const void* bytes, sf_count_t count, void* data) {
  Stream& stream = streamOf(data);
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  bool written = false;
  if (stream.output->seekable()) {
    written = stream.output->writeAt(static_cast<std::uint64_t>(stream.position),
                                     std::span(first, static_cast<std::size_t>(count)));
    // The maximum, because completing a header writes over earlier bytes and must not shorten the
    // file.
    if (written) stream.length = std::max(stream.length, stream.position + count);
  } else {
    written = writeInOrder(stream, first, count);
  }
  if (!written) {
    stream.failed = true;
    return 0;
  }
  stream.position += count;
  return count;
}

sf_count_t streamTell(void* data) {
  return streamOf(data).position;
}

// The order is that of the fields of SF_VIRTUAL_IO. One table serves all writers, as the state of
// each comes in through `data`.
SF_VIRTUAL_IO kStreamCalls = {streamLength, streamSeek, streamRead, streamWrite, streamTell};

// Keeps the first kHeaderRoom bytes written to it and counts the rest.
class HeaderOnlyOutput : public OutputFile {
 public:
  // Has to be true: open() would otherwise start another trial encoding for this output, and so on
  // without end.
  bool seekable() const override { return true; }
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size() && offset + i < kHeaderRoom; ++i) {
      kept[offset + i] = bytes[i];
    }
    // Bytes past the room count as written too, so streamWrite advances the length from which
    // open() works out the header's size.
    return true;
  }
  std::int64_t readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
    std::fill(bytes.begin(), bytes.end(), 0);
    for (std::size_t i = 0; i < bytes.size() && offset + i < kHeaderRoom; ++i) {
      bytes[i] = kept[offset + i];
    }
    return static_cast<std::int64_t>(bytes.size());
  }
  const std::string& error() const override { return error_; }

  std::vector<std::uint8_t> kept = std::vector<std::uint8_t>(kHeaderRoom);

 private:
  std::string error_;
};

}  // namespace

bool canWriteFormat(SoundFormat format) {
  // The container and the codec must both be built into this libsndfile:
  // its lists name only those (a build without LAME has no MPEG).
  const int code = formatCode(format, 0);
  const auto listed = [](int countCommand, int entryCommand, int wanted) {
    int count = 0;
    // These queries concern the library and not a file, hence the null handle.
    sf_command(nullptr, countCommand, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO entry{};
      // The field carries the index in and the format's code out.
      entry.format = i;
      if (sf_command(nullptr, entryCommand, &entry, sizeof entry) == 0 && entry.format == wanted) {
        return true;
      }
    }
    return false;
  };
  // The two lists name containers and codecs separately; sf_format_check confirms that this pair
  // goes together.
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = code;
  return listed(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, code & SF_FORMAT_TYPEMASK) &&
         listed(SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, code & SF_FORMAT_SUBMASK) &&
         sf_format_check(&info) == SF_TRUE;
}

SoundFileWriter::~SoundFileWriter() {
  // Closing can still write through the callbacks, so the output must be alive here. After close()
  // the handle is null and nothing is done.
  if (file_ != nullptr) sf_close(file_);
}

// Returns false so that callers can record the reason and leave in one statement.
bool SoundFileWriter::fail(std::string reason) {
  error_ = std::move(reason);
  return false;
}

bool SoundFileWriter::open(OutputFile& output, const SoundFileSettings& settings) {
  if (!canWriteFormat(settings.format)) {
    return fail("this system's libsndfile cannot write " +
                std::string(formatWord(settings.format)) + " files");
  }
  if (settings.format == SoundFormat::kMp3 && !output.seekable()) {
    // Its header, completed at its end, would be missing.
    return fail("an MP3 file cannot go to a pipe or device; write it to a file");
  }
  // A new Stream clears the position, length, failure flag and header of any earlier use.
  stream_ = Stream{.output = &output};
  samples_ = settings.samples;
  if (settings.format == SoundFormat::kWav && !output.seekable()) {
    // The header that the whole file ends with, made from silence of the
    // same length.
    HeaderOnlyOutput dry;
    SoundFileWriter probe;
    SoundFileSettings silent = settings;
    silent.quality.reset();
    if (!probe.open(dry, silent)) return fail(probe.error());
    static const std::array<std::int16_t, 32768> kSilence{};
    // Goes in blocks of 32,768, so 100,000 samples take three full ones and one of 1,696.
    for (std::uint64_t left = settings.samples; left > 0;) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, kSilence.size()));
      if (!probe.write(std::span(kSilence.data(), count))) return fail(probe.error());
      left -= count;
    }
    // The header must be taken after this, since closing is what completes its sizes.
    if (!probe.close()) return fail(probe.error());
    const std::int64_t samplesBytes = 2 * static_cast<std::int64_t>(settings.samples);
    // What is not samples is header: 2,044 bytes in all for 1,000 samples leave 44. A title makes
    // it larger, which is why it is measured and not assumed.
    const std::int64_t headerSize = probe.stream_.length - samplesBytes;
    if (headerSize <= 0 || headerSize > static_cast<std::int64_t>(kHeaderRoom)) {
      return fail("libsndfile laid the WAV file out unexpectedly");
    }
    stream_.header.assign(dry.kept.begin(), dry.kept.begin() + headerSize);
  }

  SF_INFO info{};
  info.samplerate = settings.rate;
  info.channels = 1;
  info.format = formatCode(settings.format, settings.samples);
  // libsndfile may already write through the callbacks here, so the stream and its header have to
  // be ready.
  file_ = sf_open_virtual(&kStreamCalls, SFM_WRITE, &info, &stream_);
  if (file_ == nullptr) {
    // The output's own reason comes first, as libsndfile knows only that a callback fell short.
    // With no file made, its error is asked for with a null handle.
    return fail(stream_.failed ? output.error() : std::string(sf_strerror(nullptr)));
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
    // RF64 was chosen with a margin for the header; this lets libsndfile end with a plain WAV if
    // the file fits one after all. The trial encoding passes here too, so both come out alike.
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  // The best quality, kMaxQuality, becomes 0, and quality 0 becomes a value just under 1. It is
  // set before any samples are encoded.
  if (settings.quality) {
    // libsndfile counts from the best (0) to the smallest (1), which LAME
    // does not take.
    double level = (kMaxQuality - *settings.quality) / (kMaxQuality + 0.01);
    if (sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
      return fail("libsndfile takes no quality for " + std::string(formatWord(settings.format)));
    }
  }
  // Set before the first samples so that the tag can stand in front of them. On failure the file
  // stays open until the destructor closes it.
  if (!settings.title.empty() && sf_set_string(file_, SF_STR_TITLE, settings.title.c_str()) != 0) {
    return fail(sf_strerror(file_));
  }
  return true;
}

bool SoundFileWriter::write(std::span<const std::int16_t> samples) {
  const auto count = static_cast<sf_count_t>(samples.size());
  // Checks the flag as well as the count, so that a failure in a callback is reported even if
  // libsndfile returns the full count.
  if (sf_write_short(file_, samples.data(), count) == count && !stream_.failed) return true;
  return fail(stream_.failed ? stream_.output->error() : std::string(sf_strerror(file_)));
}

bool SoundFileWriter::close() {
  SNDFILE* file = file_;
  // Cleared first, so that the destructor does not close the file a second time.
  file_ = nullptr;
  const int status = sf_close(file);
  // Looked at only after sf_close, which can itself write the last data and the header through the
  // callbacks.
  if (stream_.failed) return fail(stream_.output->error());
  if (status != 0) return fail(sf_error_number(status));
  // The prepared header has already promised samples_ samples, so the bytes sent must match: a
  // header of 44 and 1,000 samples must come to 2,044. Too few or too many samples written also
  // end here.
  if (!stream_.header.empty() &&
      stream_.length != static_cast<std::int64_t>(stream_.header.size() + 2 * samples_)) {
    return fail("libsndfile laid the WAV file out unexpectedly");
  }
  return true;
}

}  // namespace quavrix
