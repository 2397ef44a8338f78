#pragma once
// A zlib stream (RFC 1950) of one deflate block with the fixed codes (RFC 1951, 3.2.6), for the
// fastest level on small inputs. Most small blocks the engine compresses at level 1 are a table's
// definitions, a few hundred bytes to a few kilobytes: zlib sets up its window and tables for
// each and builds, sends and applies Huffman trees fitted to so few symbols, which costs several
// times what finding the matches does. This encoder takes each match a small hash table names
// (one candidate, as zlib's fastest level tries few) and writes the fixed codes, which every
// inflate reads as it reads zlib's own output.

#include <cstdint>
#include <vector>

namespace qvx {

// The largest input the encoder takes: the whole input lies within deflate's 32 KB window, so
// every match found is one the stream can name.
inline constexpr int32_t kFixedCodeDeflateLimit = 32 * 1024;

// Compresses the n bytes at input (1 <= n <= kFixedCodeDeflateLimit) into output (replaced).
void FixedCodeDeflate(const uint8_t* input, int32_t n, std::vector<uint8_t>& output);

}  // namespace qvx
