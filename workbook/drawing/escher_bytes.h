/*
 * Declares the record type ids and shape flag bits the drawing code writes, a header struct that
 * splits a record's first word into version and instance, and a byte builder that appends
 * little-endian values to a caller's vector. Writers chain builder calls, Header first and then a
 * body whose size that header's length already counts.
 */
#pragma once
// The OfficeArt record types the drawing layer writes and reads, and the little-endian byte
// builder through which it lays out their headers and bodies.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace workbook {

// Values for the header's type field; the container types among them are written with version 0xF,
// which is what IsContainer tests.
inline constexpr uint16_t kEscherDggContainer = 0xF000;
inline constexpr uint16_t kEscherBStoreContainer = 0xF001;
inline constexpr uint16_t kEscherDgContainer = 0xF002;
inline constexpr uint16_t kEscherSpgrContainer = 0xF003;
inline constexpr uint16_t kEscherSpContainer = 0xF004;
inline constexpr uint16_t kEscherSolverContainer = 0xF005;
inline constexpr uint16_t kEscherDgg = 0xF006;
inline constexpr uint16_t kEscherBse = 0xF007;
inline constexpr uint16_t kEscherDg = 0xF008;
inline constexpr uint16_t kEscherSpgr = 0xF009;
inline constexpr uint16_t kEscherSp = 0xF00A;
inline constexpr uint16_t kEscherOpt = 0xF00B;
inline constexpr uint16_t kEscherClientTextbox = 0xF00D;
inline constexpr uint16_t kEscherChildAnchor = 0xF00F;
inline constexpr uint16_t kEscherClientAnchor = 0xF010;
inline constexpr uint16_t kEscherClientData = 0xF011;
inline constexpr uint16_t kEscherBlipFirst = 0xF018;
inline constexpr uint16_t kEscherRegroupItems = 0xF118;
inline constexpr uint16_t kEscherColorMru = 0xF11A;
inline constexpr uint16_t kEscherSplitMenuColors = 0xF11E;

// Shape flags.
inline constexpr uint32_t kShapeGroup = 0x0001;
inline constexpr uint32_t kShapeChild = 0x0002;
inline constexpr uint32_t kShapePatriarch = 0x0004;
inline constexpr uint32_t kShapeFlipH = 0x0040;
inline constexpr uint32_t kShapeFlipV = 0x0080;
inline constexpr uint32_t kShapeHasAnchor = 0x0200;
inline constexpr uint32_t kShapeHasType = 0x0800;

// The 8-byte OfficeArt record header.
struct TEscherHeader {
  // The low 4 bits of the first header word; instance holds its upper 12 bits.
  uint16_t version = 0;
  uint16_t instance = 0;
  uint16_t type = 0;
  // The body length in bytes, not counting the 8 header bytes.
  uint32_t length = 0;

  bool IsContainer() const { return version == 0xF; }
  static TEscherHeader Read(const uint8_t* at);
};

// Appends to a vector it only refers to, so that vector must outlive the builder. Each call
// returns the builder for chaining, and other code may append to the same vector between calls.
class TByteBuilder {
 public:
  explicit TByteBuilder(std::vector<uint8_t>& out) : out_(out) {}

  TByteBuilder& Byte(uint8_t value) {
    out_.push_back(value);
    return *this;
  }
  // Low byte first: 0x1234 appends 0x34 and then 0x12.
  TByteBuilder& Word(uint16_t value) {
    out_.push_back(static_cast<uint8_t>(value));
    out_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  TByteBuilder& DWord(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
  }
  TByteBuilder& Bytes(std::span<const uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TByteBuilder& Zeros(size_t count) {
    out_.insert(out_.end(), count, 0);
    return *this;
  }
  // An OfficeArt record header.
  TByteBuilder& Header(uint16_t version, uint16_t instance, uint16_t type, uint32_t length) {
    // Version fills the low nibble and instance the bits above it, so version 2 with instance 3
    // gives the word 0x0032; instance bits above the twelfth are lost in the cast.
    return Word(static_cast<uint16_t>((version & 0xF) | (instance << 4))).Word(type).DWord(length);
  }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace workbook
