#pragma once
// The rounds of Rijndael with 16-byte blocks on the processor's AES instructions (AESENC,
// AESENCLAST, AESDEC, AESDECLAST). The instructions only run rounds: the round keys come from
// TRijndaelCipher's own expansion, so the 14-round key rule that encrypted files depend on stays.
//
// Only the functions here are compiled for the AES instructions (a function-level target), so the
// program still runs on a processor without them; callers ask ProcessorHasAesInstructions() first
// and otherwise keep to the table code.

#include <cstdint>

namespace crypto {

inline constexpr int32_t kAesMaxRounds = 14;

// Round keys in the byte order the instructions take them: round key r is the schedule words
// 4r .. 4r+3, each with its most significant byte first. Decrypt holds the keys of the equivalent
// inverse cipher in the order decryption uses them: the last round key, then InvMixColumns
// (AESIMC) of round keys Nr-1 down to 1, then the first round key.
struct TAesRoundKeys {
  alignas(16) uint8_t Encrypt[kAesMaxRounds + 1][16];
  alignas(16) uint8_t Decrypt[kAesMaxRounds + 1][16];
};

bool ProcessorHasAesInstructions();

// Everything below needs ProcessorHasAesInstructions(); rounds is 10, 12 or 14.
// words: the 4 x (rounds + 1) words of the encryption key schedule, as FIPS-197 writes them.
void PrepareAesRoundKeys(const uint32_t* words, int32_t rounds, TAesRoundKeys& keys);
void AesEncryptBlock(const TAesRoundKeys& keys, int32_t rounds, uint8_t* block);
void AesDecryptBlock(const TAesRoundKeys& keys, int32_t rounds, uint8_t* block);

// Whole 16-byte blocks of the block chaining (mode 0), F being the 16-byte chaining value, which
// is left as the next block would find it. Encryption, C := E(P xor F) and F := C xor F, is a
// chain: each block waits for the one before. Decryption, P := D(C) xor F and F := C xor F, is
// not: F before block i is the vector xor all earlier ciphertext blocks, known from the input
// alone, so eight blocks go through the rounds at once. source and dest may be the same buffer.
void AesEncryptChainBlocks(const TAesRoundKeys& keys, int32_t rounds, const uint8_t* source, uint8_t* dest,
                           int32_t blocks, uint8_t* feedback);
void AesDecryptChainBlocks(const TAesRoundKeys& keys, int32_t rounds, uint8_t* data, int32_t blocks,
                           uint8_t* feedback);

}  // namespace crypto
