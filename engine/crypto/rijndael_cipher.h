#pragma once
// TRijndaelCipher: Rijndael with 16-byte blocks: AES of FIPS-197 for keys of up to 24 bytes.
// Keys longer than 24 bytes take 14 rounds with a key expansion of this system's own, which
// encrypted database files depend on (see ExpandWideGroupTail).
//
// The rounds run on the processor's AES instructions where it has them, with the round keys of
// this class's own expansion; the table code is the fallback and gives the same bytes.

#include <cstdint>

#include "engine/crypto/cipher.h"
#include "engine/crypto/rijndael_aes_instructions.h"

namespace crypto {

class TRijndaelCipher : public TCipherOf<TRijndaelCipher> {
 public:
  static constexpr std::string_view kClassName = "TRijndaelCipher";
  static constexpr TCipherSizes kSizes{16, 32, 480};

  explicit TRijndaelCipher(std::string_view password = {},
                           std::shared_ptr<TCodingChain> protection = nullptr);
  ~TRijndaelCipher() override;

  static std::span<const uint8_t> TestData();

  // Keys of up to 16 bytes take 10 rounds, up to 24 bytes 12, longer ones 14; a shorter key is
  // extended with zero bytes to the next of these lengths.
  void Init(const uint8_t* key, int32_t size, const uint8_t* iv) override;
  void EncryptBlock(uint8_t* block) override;
  void DecryptBlock(uint8_t* block) override;
  void Wipe() noexcept override;

  // Whether the rounds run on the AES instructions: by default wherever the processor has them.
  // Switching them off selects the table code, at any time, keyed or not; switching them on does
  // nothing on a processor without them.
  bool UsesAesInstructions() const { return aes_instructions_; }
  void SetUseAesInstructions(bool use) { aes_instructions_ = use && ProcessorHasAesInstructions(); }

  int32_t Rounds() const { return rounds_; }
  // Word i of the expanded key, as FIPS-197 writes it (the first key byte most significant).
  uint32_t ScheduleWord(int32_t index) const { return ScheduleWords()[index]; }

 protected:
  static constexpr int32_t kWideKeyWords = 60;

  // The last four words of group k of the 14-round expansion: w points at the expanded key,
  // first at w[8k]. Here the expansion departs from FIPS-197 (see the definition).
  virtual void ExpandWideGroupTail(uint32_t* w, int32_t first) const;
  static uint32_t SubWord(uint32_t word);

  void EncryptChainBlocks(const uint8_t* source, uint8_t* dest, int32_t blocks) override;
  void DecryptChainBlocks(uint8_t* data, int32_t blocks) override;

 private:
  int32_t rounds_ = 10;
  bool aes_instructions_ = ProcessorHasAesInstructions();
  // The schedule in the instructions' form, made by every Init on a processor that has them, so
  // that either code can run whichever was chosen when the key was set. Wiped with the schedule.
  TAesRoundKeys aes_keys_{};
};

}  // namespace crypto
