// The chain steps of the digests: a digest adds data to itself (caDigest), replaces data by
// digest bytes (caScramble, caWipe) or xors a key stream made of its own digest bytes into the
// data (caEncrypt and caDecrypt alike).

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/crypto/byte_helpers.h"
#include "engine/crypto/digest.h"
#include "engine/crypto/scramble_bytes.h"

namespace crypto {

namespace {

// Larger than every digest of the system.
constexpr int32_t kLargestDigest = 64;

}  // namespace

void TDigest::BeginProcessing(TCodingAction action) {
  Reset();
  if (action == caWipe) ScrambleBytes(TimeSeed(), GetDigest(), GetDigestSize());
  TCodingChain::BeginProcessing(action);
}

void TDigest::EndProcessing(TCodingAction action) {
  TCodingChain::EndProcessing(action);
  if (action == caDigest) {
    Finish();
  } else {
    Reset();
  }
}

void TDigest::ProcessBlock(uint8_t* buffer, int32_t size, TCodingAction action) {
  if (action != caDecrypt) TCodingChain::ProcessBlock(buffer, size, action);
  const int32_t digest_size = std::min(GetDigestSize(), kLargestDigest);
  if (buffer != nullptr && size > 0 && HasAction(action)) {
    if (action == caDigest) {
      Update(buffer, size);
    } else if (digest_size > 0) {  // a digest without bytes has nothing to give
      // The digest state runs on from piece to piece; it is not reset in between.
      for (int32_t at = 0; at < size;) {
        const int32_t piece = std::min(digest_size, size - at);
        if (action == caScramble || action == caWipe) {
          Update(buffer + at, piece);
          Finish();
          std::memcpy(buffer + at, GetDigest(), static_cast<size_t>(piece));
        } else {
          // The digest is fed its own bytes; they are copied first, as Update changes them.
          std::array<uint8_t, kLargestDigest> previous{};
          std::memcpy(previous.data(), GetDigest(), static_cast<size_t>(digest_size));
          Update(previous.data(), digest_size);
          Finish();
          XorBytes(buffer + at, GetDigest(), piece, buffer + at);
        }
        at += piece;
      }
    }
  }
  if (action == caDecrypt) TCodingChain::ProcessBlock(buffer, size, action);
}

}  // namespace crypto
