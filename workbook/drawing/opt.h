#pragma once
// TOPT: the property table of a shape or of the drawing group (the OfficeArt OPT record): entries
// in insertion order, each a property word, a 32-bit value and, for a complex property, its data.
// The count written in the record header is a value of its own, brought up to date by
// UpdateCount.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

inline constexpr uint16_t kPropBlip = 0x4000;
inline constexpr uint16_t kPropComplex = 0x8000;
inline constexpr uint16_t kPropNumberMask = 0x3FFF;

struct TOPTEntry {
  uint16_t prop = 0;  // number in bits 0-13, 0x4000 BLIP, 0x8000 complex
  uint32_t value = 0;
  std::vector<uint8_t> data;
};

class TOPT {
 public:
  void AddValue(uint16_t id, uint32_t value, bool is_blip = false);
  // A complex property with size zero bytes of data to be filled later.
  void AddComplex(uint16_t id, uint32_t size, bool is_blip = false);
  // A complex property holding text as UTF-16 with a terminating zero character.
  void AddString(uint16_t id, std::u16string_view text);

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The first entry whose property number is id, or -1.
  int32_t IndexOfProp(uint16_t id) const;
  // The value of property id, or -1 when absent.
  int64_t GetPropValue(uint16_t id) const;
  // Changes the first such entry; nothing when absent.
  void SetPropValue(uint16_t id, uint32_t value);
  // The text without its terminating zero; empty when absent or without data.
  std::u16string GetPropString(uint16_t id) const;
  // Replaces the data of the entry (the value becomes the new size); nothing when absent.
  void SetPropString(uint16_t id, std::u16string_view text);

  uint16_t PropIdAt(int32_t index) const;
  uint32_t PropValueAt(int32_t index) const;
  const std::vector<uint8_t>& PropDataAt(int32_t index) const;

  uint16_t WrittenCount() const { return written_count_; }
  void UpdateCount() { written_count_ = static_cast<uint16_t>(entries_.size()); }
  // 6 per entry plus the complex data.
  int64_t DataSize() const;
  // Appends the body, preceded when with_header by the OPT header.
  void WriteToBuffer(std::vector<uint8_t>& out, bool with_header) const;
  // Sets the written count to count and appends the entries of an OPT body. Raises EXLSError
  // "Error when reading OPT items, Length <> 0" when the sizes do not come out even.
  void ReadFromBuffer(std::span<const uint8_t> body, uint16_t count);
  void AssignTo(TOPT& dest) const;
  void Clear() { entries_.clear(); }

 private:
  std::vector<TOPTEntry> entries_;
  uint16_t written_count_ = 0;
};

}  // namespace workbook
