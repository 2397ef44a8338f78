#pragma once
// The length of a UTF-8 text in characters, as CHAR_LENGTH, POSITION and the one-character
// ESCAPE of LIKE count it: every byte that does not continue a sequence starts a character, so a
// stray continuation byte costs nothing and an ill-formed lead byte counts as one.

#include <cstdint>
#include <string_view>

namespace qvx {

inline int32_t CharacterCount(std::string_view text) {
  int32_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace qvx
