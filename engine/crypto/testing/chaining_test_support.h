#pragma once
// The block chaining of the page encryption (mode 0), written out independently of TCipher for
// the tests: each whole block P becomes C = E(P xor F) and F := C xor F; a last partial block is
// xored with E(F). F starts as the given vector.

#include <cstdint>
#include <functional>
#include <vector>

namespace crypto {

using BlockFunction = std::function<void(uint8_t*)>;

inline std::vector<uint8_t> ChainEncrypt(const BlockFunction& encrypt, std::vector<uint8_t> feedback,
                                         std::vector<uint8_t> data) {
  const size_t b = feedback.size();
  size_t i = 0;
  for (; i + b <= data.size(); i += b) {
    for (size_t j = 0; j < b; ++j) data[i + j] ^= feedback[j];
    encrypt(&data[i]);
    for (size_t j = 0; j < b; ++j) feedback[j] ^= data[i + j];
  }
  if (i < data.size()) {
    std::vector<uint8_t> w = feedback;
    encrypt(w.data());
    for (size_t j = 0; i + j < data.size(); ++j) data[i + j] ^= w[j];
  }
  return data;
}

inline std::vector<uint8_t> ChainDecrypt(const BlockFunction& encrypt, const BlockFunction& decrypt,
                                         std::vector<uint8_t> feedback, std::vector<uint8_t> data) {
  const size_t b = feedback.size();
  size_t i = 0;
  for (; i + b <= data.size(); i += b) {
    std::vector<uint8_t> next(b);
    for (size_t j = 0; j < b; ++j) next[j] = data[i + j] ^ feedback[j];
    decrypt(&data[i]);
    for (size_t j = 0; j < b; ++j) data[i + j] ^= feedback[j];
    feedback = next;
  }
  if (i < data.size()) {
    std::vector<uint8_t> w = feedback;
    encrypt(w.data());
    for (size_t j = 0; i + j < data.size(); ++j) data[i + j] ^= w[j];
  }
  return data;
}

}  // namespace crypto
