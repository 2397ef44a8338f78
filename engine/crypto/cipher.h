#pragma once
// TCipher: the base of the block ciphers. It owns the initialisation vector, the chaining value
// (Feedback), a working block and the key schedule, runs the chaining modes over whole buffers
// and derives keys from passwords through a digest class.
//
// Construction: each cipher class has a public constructor (Password, Protection) that builds
// the object and, for a non-empty password, keys it with InitKey. The key set-up is virtual, so
// it runs from the most derived constructor, never from a base one.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "engine/crypto/coding_chain.h"
#include "engine/crypto/digest.h"

namespace crypto {

class TCipher;

// 0 is the system's block chaining and the only mode the storage engine uses.
enum TCipherMode : uint8_t {
  cmBlockChain = 0,
  cmCBC = 1,
  cmCFB8 = 2,
  cmOFB8 = 3,
  cmECB = 4,
  cmMACBlockChain = 5,
  cmCBCMAC = 6,
  cmCFB8MAC = 7,
};

struct TCipherSizes {
  int32_t BlockSize;
  int32_t KeySize;  // the longest key in bytes
  int32_t ScheduleSize;
};

// What the system knows of a cipher class without an object.
struct TCipherClass {
  std::string_view ClassName;
  TCipherSizes Sizes;
  std::span<const uint8_t> (*GetTestData)();
  std::unique_ptr<TCipher> (*Create)(std::string_view password, std::shared_ptr<TCodingChain> protection);
};

// Bits of StateFlags.
inline constexpr int kStateKeyFromPassword = 0;
inline constexpr int kStateInitialized = 1;

class TCipher : public TCodingChain {
 public:
  ~TCipher() override;

  std::string_view ClassName() const override { return "TCipher"; }
  virtual const TCipherClass& GetClass() const = 0;

  // The chain steps (see coding_chain_processing.h). BeginProcessing raises ECipherError
  // (code 3) on a cipher that is not initialised.
  void BeginProcessing(TCodingAction action) override;
  void EndProcessing(TCodingAction action) override;
  void ProcessBlock(uint8_t* buffer, int32_t size, TCodingAction action) override;

  TCipherMode Mode() const { return mode_; }
  void SetMode(TCipherMode mode) { mode_ = mode; }

  int32_t BlockSize() const { return block_size_; }
  int32_t KeySize() const { return key_size_; }
  int32_t ScheduleSize() const { return schedule_size_; }

  // The digest class for keys from passwords; none means TRipeMD256Digest. Changing it drops
  // the digest object.
  const TDigestClass& HashClass() const { return *hash_class_; }
  void SetHashClass(const TDigestClass* hash_class);
  // The digest object, made on first use from the digest class.
  TDigest& GetHash();

  uint32_t StateFlags() const { return state_flags_; }
  bool GetStateFlag(int index) const;
  virtual void SetStateFlag(int index, bool value);

  // Keys the cipher with the first min(digest size, KeySize) bytes of the digest of the
  // password bytes. iv points at BlockSize bytes or is null (see SetInitVector).
  void InitKey(std::string_view password, const uint8_t* iv);

  // Builds the key schedule from the first size key bytes (a longer key is cut to KeySize, a
  // negative size counts as 0) and sets the vector from iv.
  virtual void Init(const uint8_t* key, int32_t size, const uint8_t* iv) = 0;
  // Copies BlockSize bytes from iv into Vector (iv may be Vector itself); with no iv, Vector
  // becomes the encryption of the wiped all-0xFF vector. Feedback := Vector.
  virtual void SetInitVector(const uint8_t* iv);
  // Brings Feedback back to Vector.
  virtual void RestartChain();
  // Returns the object to the uninitialised state: Vector and Feedback 0xFF, WorkBlock and
  // Schedule zero, after overwriting all four.
  virtual void Wipe() noexcept;

  virtual void EncryptBlock(uint8_t* block) = 0;
  virtual void DecryptBlock(uint8_t* block) = 0;
  // The class's known-answer block: the mode-0 encryption of SharedTestBlock after
  // Init(SharedTestBlock, 32, no IV), the key being cut to KeySize.
  virtual std::span<const uint8_t> GetTestData() const { return SharedTestBlock(); }

  // Run the mode over size bytes; source and dest may be the same buffer. Raise ECipherError
  // (code 3) on a cipher that is not initialised. The output has the length of the input.
  void EncryptData(const uint8_t* source, uint8_t* dest, int32_t size);
  void DecryptData(const uint8_t* source, uint8_t* dest, int32_t size);

  // The buffers, for the key set-up of the cipher classes and for inspection.
  uint8_t* Vector() { return vector_.get(); }
  uint8_t* Feedback() { return feedback_.get(); }
  uint8_t* WorkBlock() { return work_block_.get(); }
  std::span<uint8_t> Schedule();

 protected:
  TCipher(const TCipherSizes& sizes, std::shared_ptr<TCodingChain> protection);

  // The first step of every Init: wipes and returns the key size bounded to 0..KeySize.
  int32_t BeginInit(int32_t size);
  // The last step of every public constructor.
  void InitialKey(std::string_view password);
  // The schedule as 32-bit words (every schedule size is a multiple of 4).
  uint32_t* ScheduleWords() { return schedule_.get(); }
  const uint32_t* ScheduleWords() const { return schedule_.get(); }

  // The whole blocks of the block chaining (mode 0), carrying the chaining value in Feedback.
  // A cipher that can run many blocks faster than one EncryptBlock call each overrides these,
  // giving the same bytes and leaving the same chaining value.
  virtual void EncryptChainBlocks(const uint8_t* source, uint8_t* dest, int32_t blocks);
  virtual void DecryptChainBlocks(uint8_t* data, int32_t blocks);

 private:
  void RaiseNotInitialized() const;
  void EncryptBlockChain(const uint8_t* source, uint8_t* dest, int32_t size);
  void DecryptBlockChain(uint8_t* dest, int32_t size);
  // Chaining of a last partial block, the same in both directions: the block encryption of the
  // chaining value is xored into the tail.
  void ChainTail(const uint8_t* source, uint8_t* dest, int32_t size);
  void EncryptByMode(const uint8_t* source, uint8_t* dest, int32_t size, bool decrypt);
  void ByteFeedback(const uint8_t* source, uint8_t* dest, int32_t size, TCipherMode mode, bool decrypt);

  TCipherMode mode_ = cmBlockChain;
  std::unique_ptr<TDigest> hash_object_;
  const TDigestClass* hash_class_;
  int32_t key_size_;
  int32_t block_size_;
  int32_t schedule_size_;
  std::unique_ptr<uint8_t[]> work_block_;
  std::unique_ptr<uint8_t[]> vector_;
  std::unique_ptr<uint8_t[]> feedback_;
  std::unique_ptr<uint32_t[]> schedule_;
  uint32_t state_flags_ = 0;
};

// The Create entry of a cipher class's TCipherClass: the class's public constructor.
template <class C>
std::unique_ptr<TCipher> CreateCipher(std::string_view password, std::shared_ptr<TCodingChain> protection) {
  return std::make_unique<C>(password, std::move(protection));
}

// What every cipher class has in common besides its algorithm: its class record, its name and
// its known-answer block, taken from the cipher's own kClassName, kSizes and TestData(). A cipher
// derives from TCipherOf<itself> (or TCipherOf<itself, the cipher it extends>); its public
// constructor still keys it, since the key set-up must run from the most derived constructor.
template <class Cipher, class Base = TCipher>
class TCipherOf : public Base {
 public:
  static const TCipherClass& Class() {
    static const TCipherClass kClass{Cipher::kClassName, Cipher::kSizes, &Cipher::TestData,
                                     &CreateCipher<Cipher>};
    return kClass;
  }
  std::string_view ClassName() const override { return Cipher::kClassName; }
  const TCipherClass& GetClass() const override { return Class(); }
  std::span<const uint8_t> GetTestData() const override { return Cipher::TestData(); }

 protected:
  using Base::Base;
};

}  // namespace crypto
