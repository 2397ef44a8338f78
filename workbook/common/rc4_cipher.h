#pragma once
// The RC4 stream cipher with the state the write-password encryption keeps between calls.

#include <array>
#include <cstddef>
#include <cstdint>

namespace workbook {

struct TRC4State {
  std::array<uint8_t, 256> s{};
  uint8_t i = 0;
  uint8_t j = 0;
};

// The key schedule; i and j start at 0. A key length of 0 or less leaves the identity order.
void RC4Init(const uint8_t* key, int32_t key_length, TRC4State& state);
// XORs count bytes with the keystream, which runs on from call to call; count <= 0 does nothing.
void RC4Crypt(uint8_t* buffer, int32_t count, TRC4State& state);

}  // namespace workbook
