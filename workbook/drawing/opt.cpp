/*
 * Builds, reads and writes OPT property tables, keeping entries in insertion order. The written
 * body lists every property word and value first, then the data of each complex entry in the same
 * order; ReadFromBuffer parses that same layout. AssignTo copies a table by writing this body and
 * reading it back.
 */
#include "workbook/drawing/opt.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/escher_bytes.h"

namespace workbook {

void TOPT::AddValue(uint16_t id, uint32_t value, bool is_blip) {
  // The id is masked to 14 bits, so flag bits a caller puts in it are dropped and only is_blip
  // sets the BLIP flag.
  entries_.push_back({static_cast<uint16_t>((id & kPropNumberMask) | (is_blip ? kPropBlip : 0)), value, {}});
}

void TOPT::AddComplex(uint16_t id, uint32_t size, bool is_blip) {
  entries_.push_back(
      {static_cast<uint16_t>((id & kPropNumberMask) | kPropComplex | (is_blip ? kPropBlip : 0)), size,
       std::vector<uint8_t>(size, 0)});
}

namespace {

// Low byte first, followed by two zero bytes: "ab" becomes 6 bytes.
std::vector<uint8_t> Utf16WithZero(std::u16string_view text) {
  std::vector<uint8_t> data;
  data.reserve(text.size() * 2 + 2);
  for (const char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

}  // namespace

void TOPT::AddString(uint16_t id, std::u16string_view text) {
  std::vector<uint8_t> data = Utf16WithZero(text);
  const auto size = static_cast<uint32_t>(data.size());
  // Always flagged complex and BLIP; the value is the byte size, terminating zero included.
  entries_.push_back(
      {static_cast<uint16_t>((id & kPropNumberMask) | kPropComplex | kPropBlip), size, std::move(data)});
}

int32_t TOPT::IndexOfProp(uint16_t id) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Compares the masked number with id as given, so an id that carries flag bits never matches.
    if ((entries_[i].prop & kPropNumberMask) == id) return static_cast<int32_t>(i);
  }
  return -1;
}

int64_t TOPT::GetPropValue(uint16_t id) const {
  const int32_t index = IndexOfProp(id);
  // The int64 result keeps -1 apart from a stored value of 0xFFFFFFFF.
  return index < 0 ? -1 : static_cast<int64_t>(entries_[static_cast<size_t>(index)].value);
}

void TOPT::SetPropValue(uint16_t id, uint32_t value) {
  const int32_t index = IndexOfProp(id);
  if (index >= 0) entries_[static_cast<size_t>(index)].value = value;
}

std::u16string TOPT::GetPropString(uint16_t id) const {
  const int32_t index = IndexOfProp(id);
  std::u16string text;
  if (index < 0) return text;
  const std::vector<uint8_t>& data = entries_[static_cast<size_t>(index)].data;
  for (size_t at = 0; at + 1 < data.size(); at += 2) {
    const auto c = static_cast<char16_t>(rtl::LoadLE16(&data[at]));
    // A zero in any earlier pair stays in the text, and an odd last byte is ignored.
    if (c == 0 && at + 2 >= data.size()) break;  // the terminating zero
    text.push_back(c);
  }
  return text;
}

void TOPT::SetPropString(uint16_t id, std::u16string_view text) {
  const int32_t index = IndexOfProp(id);
  if (index < 0) return;
  TOPTEntry& entry = entries_[static_cast<size_t>(index)];
  entry.data = Utf16WithZero(text);
  entry.value = static_cast<uint32_t>(entry.data.size());
}

uint16_t TOPT::PropIdAt(int32_t index) const {
  return entries_.at(static_cast<size_t>(index)).prop & kPropNumberMask;
}

uint32_t TOPT::PropValueAt(int32_t index) const {
  return entries_.at(static_cast<size_t>(index)).value;
}

const std::vector<uint8_t>& TOPT::PropDataAt(int32_t index) const {
  return entries_.at(static_cast<size_t>(index)).data;
}

int64_t TOPT::DataSize() const {
  int64_t size = 0;
  for (const TOPTEntry& entry : entries_) size += 6 + static_cast<int64_t>(entry.data.size());
  return size;
}

void TOPT::WriteToBuffer(std::vector<uint8_t>& out, bool with_header) const {
  TByteBuilder bytes(out);
  // The header carries written_count_, not the entry count, so entries added since the last
  // UpdateCount or read are not counted in it.
  if (with_header) bytes.Header(3, written_count_, kEscherOpt, static_cast<uint32_t>(DataSize()));
  for (const TOPTEntry& entry : entries_) bytes.Word(entry.prop).DWord(entry.value);
  for (const TOPTEntry& entry : entries_) bytes.Bytes(entry.data);
}

void TOPT::ReadFromBuffer(std::span<const uint8_t> body, uint16_t count) {
  static constexpr const char* kUneven = "Error when reading OPT items, Length <> 0";
  written_count_ = count;
  // Entries are taken while bytes remain; each complex entry's data also counts against the
  // size, so the entries end where the data left for them runs out.
  size_t first = entries_.size();
  // Entries are appended to those already present; this body's entries begin at index first.
  int64_t left = static_cast<int64_t>(body.size());
  size_t at = 0;
  while (left > 0) {
    if (left < 6) throw EXLSError(kUneven);
    TOPTEntry entry;
    entry.prop = rtl::LoadLE16(&body[at]);
    entry.value = rtl::LoadLE32(&body[at + 2]);
    at += 6;
    left -= 6;
    if ((entry.prop & kPropComplex) != 0 && entry.value != 0) {
      // Example: a 16-byte body holding a simple entry and a complex entry of size 4 leaves 16,
      // then 10, then 4, then 0 once the data is counted, and the loop ends.
      left -= entry.value;
      if (left < 0) throw EXLSError(kUneven);
    }
    entries_.push_back(std::move(entry));
  }
  for (size_t i = first; i < entries_.size(); ++i) {
    TOPTEntry& entry = entries_[i];
    // A complex entry of size zero gets no data.
    if ((entry.prop & kPropComplex) == 0 || entry.value == 0) continue;
    // The sizes were counted against the body above, so the data lies within it.
    entry.data.assign(body.begin() + static_cast<std::ptrdiff_t>(at),
                      body.begin() + static_cast<std::ptrdiff_t>(at + entry.value));
    at += entry.value;
  }
}

void TOPT::AssignTo(TOPT& dest) const {
  std::vector<uint8_t> body;
  body.reserve(static_cast<size_t>(DataSize()));
  WriteToBuffer(body, false);
  // dest is emptied first and receives the same written count.
  dest.Clear();
  dest.ReadFromBuffer(body, written_count_);
}

}  // namespace workbook
