#include "workbook/common/rc4_cipher.h"

#include <utility>

namespace workbook {

void RC4Init(const uint8_t* key, int32_t key_length, TRC4State& state) {
  for (int n = 0; n < 256; ++n) state.s[n] = static_cast<uint8_t>(n);
  state.i = 0;
  state.j = 0;
  if (key_length <= 0) return;
  // The key index wraps by a compare, not a division: the write password re-keys every 1024
  // bytes of the stream.
  uint8_t* __restrict s = state.s.data();
  uint8_t j = 0;
  int32_t k = 0;
  for (int n = 0; n < 256; ++n) {
    j = static_cast<uint8_t>(j + s[n] + key[k]);
    if (++k == key_length) k = 0;
    std::swap(s[n], s[j]);
  }
}

void RC4Crypt(uint8_t* buffer, int32_t count, TRC4State& state) {
  // The buffer never overlaps the state: saying so lets the compiler keep the state's bytes in
  // registers instead of reloading them after every byte written.
  uint8_t* __restrict out = buffer;
  uint8_t* __restrict s = state.s.data();
  uint8_t i = state.i;
  uint8_t j = state.j;
  for (int32_t n = 0; n < count; ++n) {
    i = static_cast<uint8_t>(i + 1);
    const uint8_t si = s[i];
    j = static_cast<uint8_t>(j + si);
    const uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    out[n] ^= s[static_cast<uint8_t>(si + sj)];
  }
  state.i = i;
  state.j = j;
}

}  // namespace workbook
