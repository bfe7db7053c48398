// Feeds arbitrary bytes to the key decoder in arbitrary reads. Checks that
// every key lies in 0 to kKeyPasteEnd, that the bytes held stay bounded, that
// the way the bytes are split into reads never changes the keys, that inside
// a paste only characters come (no control key), and that expire() leaves
// nothing waiting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/key_decoder.h"

namespace {

using quavrix::fuzzCheck;
using quavrix::Key;
using quavrix::KeyDecoder;

void drain(KeyDecoder& decoder, std::vector<Key>& keys) {
  while (const std::optional<Key> key = decoder.next()) {
    fuzzCheck(*key >= 0 && *key <= quavrix::kKeyPasteEnd, "a key within the key range");
    keys.push_back(*key);
  }
  fuzzCheck(decoder.heldBytes() < KeyDecoder::kMaxSequenceBytes, "less than a sequence held");
  fuzzCheck(decoder.waiting() == (decoder.heldBytes() > 0), "waiting exactly while bytes are held");
}

void finish(KeyDecoder& decoder, std::vector<Key>& keys) {
  decoder.expire();
  drain(decoder, keys);
  fuzzCheck(!decoder.waiting(), "not waiting after expire");
  fuzzCheck(decoder.heldBytes() == 0, "nothing held after expire");
}

// Checks that between a paste's marks there are only characters and
// characters without a byte.
void checkPastes(const std::vector<Key>& keys) {
  bool pasting = false;
  for (const Key key : keys) {
    if (key == quavrix::kKeyPasteBegin) {
      pasting = true;
    } else if (key == quavrix::kKeyPasteEnd) {
      pasting = false;
    } else if (pasting) {
      fuzzCheck((key >= 32 && key <= 255) || key == quavrix::kKeyOther, "only text in a paste");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the read sizes; the rest is what the terminal sent.
  const unsigned split_seed = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole;
  std::vector<Key> whole_keys;
  whole.feed(input);
  drain(whole, whole_keys);
  finish(whole, whole_keys);

  KeyDecoder pieces;
  std::vector<Key> piece_keys;
  KeyDecoder expiring;  // expires now and then, as a slow sender would make it
  std::vector<Key> expiring_keys;
  unsigned state = split_seed;
  for (std::size_t at = 0; at < input.size();) {
    state = state * 1103515245u + 12345u;
    const std::size_t piece = 1 + (state >> 16) % 7;
    const std::string_view read = input.substr(at, piece);
    at += read.size();
    pieces.feed(read);
    drain(pieces, piece_keys);
    expiring.feed(read);
    drain(expiring, expiring_keys);
    if ((state >> 8) % 5 == 0) expiring.expire();
    drain(expiring, expiring_keys);
  }
  finish(pieces, piece_keys);
  finish(expiring, expiring_keys);
  fuzzCheck(piece_keys == whole_keys, "the same keys however the bytes are split");
  checkPastes(whole_keys);
  checkPastes(expiring_keys);
  return 0;
}
