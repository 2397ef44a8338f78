// The chain steps of the ciphers: how a cipher takes part in processing a buffer, a stream, a
// file or a string.

#include "engine/crypto/cipher.h"
#include "engine/crypto/scramble_bytes.h"

namespace crypto {

namespace {

// Before and after a run the chaining value starts afresh from the vector; a digest run keeps
// it going, and a wipe overwrites it with noise.
void PrepareChain(TCipher& cipher, TCodingAction action) {
  if (action == caDigest) return;
  if (action == caWipe) {
    ScrambleBytes(TimeSeed(), cipher.Feedback(), cipher.BlockSize());
    return;
  }
  cipher.RestartChain();
}

}  // namespace

void TCipher::BeginProcessing(TCodingAction action) {
  if (!GetStateFlag(kStateInitialized)) RaiseNotInitialized();
  PrepareChain(*this, action);
  TCodingChain::BeginProcessing(action);
}

void TCipher::EndProcessing(TCodingAction action) {
  TCodingChain::EndProcessing(action);
  PrepareChain(*this, action);
}

// In a chain the farthest object encrypts first and decrypts last, so that decryption undoes
// encryption in the reverse order.
void TCipher::ProcessBlock(uint8_t* buffer, int32_t size, TCodingAction action) {
  const bool has_data = buffer != nullptr && size > 0;
  if (action == caDecrypt) {
    if (has_data && HasAction(caDecrypt)) DecryptData(buffer, buffer, size);
    TCodingChain::ProcessBlock(buffer, size, action);
  } else {
    TCodingChain::ProcessBlock(buffer, size, action);
    if (has_data && HasAction(action)) EncryptData(buffer, buffer, size);
  }
}

}  // namespace crypto
