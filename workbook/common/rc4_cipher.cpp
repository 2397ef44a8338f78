#include "workbook/common/rc4_cipher.h"

#include <utility>

namespace workbook {

void RC4Init(const uint8_t* key, int32_t key_length, TRC4State& state) {
  for (int n = 0; n < 256; ++n) state.s[n] = static_cast<uint8_t>(n);
  state.i = 0;
  state.j = 0;
  if (key_length <= 0) return;
  uint8_t j = 0;
  for (int n = 0; n < 256; ++n) {
    j = static_cast<uint8_t>(j + state.s[n] + key[n % key_length]);
    std::swap(state.s[n], state.s[j]);
  }
}

void RC4Crypt(uint8_t* buffer, int32_t count, TRC4State& state) {
  uint8_t i = state.i;
  uint8_t j = state.j;
  for (int32_t n = 0; n < count; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + state.s[i]);
    std::swap(state.s[i], state.s[j]);
    buffer[n] ^= state.s[static_cast<uint8_t>(state.s[i] + state.s[j])];
  }
  state.i = i;
  state.j = j;
}

}  // namespace workbook
