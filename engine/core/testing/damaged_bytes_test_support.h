#pragma once
// Test helper for the fuzz tests of damaged files: the kinds of damage one byte takes.

#include <cstddef>
#include <random>
#include <string>

namespace qvx::testing {

// Damages the byte at `at` in one of three ways, chosen by random (one bit flipped, a random
// value, all bits set), and returns true; or returns false, a fourth of the time, and leaves the
// byte to the caller's own kind of damage (a zero, a cut) that suits the file under test.
inline bool DamageByte(std::string& bytes, size_t at, std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
      return true;
    case 1:
      bytes[at] = static_cast<char>(random());
      return true;
    case 2:
      bytes[at] = static_cast<char>(0xFF);
      return true;
    default:
      return false;
  }
}

}  // namespace qvx::testing
