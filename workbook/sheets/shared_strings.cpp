#include "workbook/sheets/shared_strings.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/formats/fonts.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/xls_stream.h"

namespace workbook {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Writes SST data with the record bookkeeping of the table: free room in the open record,
// CONTINUE records when it is full.
class SSTWriter {
 public:
  SSTWriter(TXLSStream& stream, int32_t max_data) : stream_(stream), max_(max_data) {}

  void Begin() {
    length_position_ = stream_.GetPosition() + 2;
    stream_.WriteHeader(kIdSst, 0);
    room_ = max_;
  }
  void EndRecord() { PatchLength(max_ - room_); }
  void StartContinue() {
    EndRecord();
    length_position_ = stream_.GetPosition() + 2;
    stream_.WriteHeader(kContinueRecordId, 0);
    room_ = max_;
  }
  void Bytes(const void* data, int32_t count) {
    stream_.Write(data, count);
    room_ -= count;
  }
  void Word(uint16_t value) {
    uint8_t b[2];
    rtl::StoreLE16(b, value);
    Bytes(b, 2);
  }
  void Byte(uint8_t value) { Bytes(&value, 1); }

  // The characters, split at record ends so that no UTF-16 character is cut; each continuation
  // starts with the option byte.
  void Characters(const std::string& chars, bool wide) {
    const char* data = chars.data();
    auto left = static_cast<int32_t>(chars.size());
    while (left > room_) {
      int32_t fits = room_;
      if (wide && fits % 2 != 0) --fits;
      Bytes(data, fits);
      data += fits;
      left -= fits;
      // A byte left over at the end of the record stays empty and is not counted.
      StartContinue();
      Byte(wide ? 1 : 0);
    }
    Bytes(data, left);
  }

  int32_t Room() const { return room_; }
  int64_t LengthPosition() const { return length_position_; }
  TXLSStream& Stream() { return stream_; }

 private:
  void PatchLength(int32_t length) {
    const int64_t end = stream_.Seek(0, 2);
    stream_.Seek(length_position_, 0);
    stream_.WriteRaw(std::array<uint8_t, 2>{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)}.data(), 2);
    stream_.Seek(end, 0);
  }

  TXLSStream& stream_;
  int32_t max_;
  int32_t room_ = 0;
  int64_t length_position_ = 0;
};

}  // namespace

uint32_t SSTHash(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) c = kCrcTable[(c ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (c >> 8);
  return c;
}

uint32_t TSST2::EntryTraits::Hash(const TSSTEntry& e) {
  // The characters alone: a run names its font by position in the font table, which moves when
  // an earlier font goes, and a filed hash must never change. Runs take part in equality.
  return SSTHash(e.characters);
}

std::unique_ptr<TSSTEntry> TSST2::MakeEntry(std::u16string_view text) const {
  auto entry = std::make_unique<TSSTEntry>();
  FillEntry(*entry, text);
  return entry;
}

void TSST2::FillEntry(TSSTEntry& entry, std::u16string_view text) {
  if (text.size() > 0xFFFF) throw rtl::ERangeError("A shared string holds at most 65535 characters");
  entry.sst_index = 0xFFFF;
  entry.ref_count = 1;
  entry.runs.clear();
  entry.characters.clear();
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  entry.options = wide ? 1 : 0;
  entry.characters.reserve(text.size() * (wide ? 2 : 1));
  for (const char16_t c : text) {
    entry.characters.push_back(static_cast<char>(c & 0xFF));
    if (wide) entry.characters.push_back(static_cast<char>(c >> 8));
  }
}

TSSTEntry& TSST2::Intern(std::unique_ptr<TSSTEntry> entry) {
  ++total_;
  TSSTEntry* candidate = entry.get();
  TSSTEntry& stored = trie_.Intern(std::move(entry));
  if (&stored != candidate) {
    ++stored.ref_count;
  } else {
    for (const TSSTRun& run : stored.runs) run.font->AddRef();
  }
  return stored;
}

TSSTEntry& TSST2::AddWideStr(std::u16string_view text) {
  // Most texts of a workbook repeat: they are looked up through one reused probe entry, and
  // only a text not yet in the table costs a new one.
  if (!probe_) probe_ = std::make_unique<TSSTEntry>();
  FillEntry(*probe_, text);
  if (TSSTEntry* found = trie_.Find(*probe_)) {
    ++total_;
    ++found->ref_count;
    return *found;
  }
  return Intern(std::move(probe_));
}

TSSTEntry& TSST2::AddRichStr(std::u16string_view text, std::span<const TRichTextRun> runs,
                             const TExcelPalette& palette) {
  if (fonts_ == nullptr) throw rtl::Exception("Can not add formatted string when FFonts = Nil");
  std::unique_ptr<TSSTEntry> entry = MakeEntry(text);
  int32_t previous = -1;
  for (const TRichTextRun& run : runs) {
    if (run.font == nullptr || run.first_char >= text.size() || run.first_char <= previous) {
      throw rtl::ERangeError("Invalid rich text run");
    }
    previous = run.first_char;
  }
  for (const TRichTextRun& run : runs) {
    entry->runs.push_back({run.first_char, &fonts_->FindOrAddTFont(*run.font, palette)});
  }
  if (!entry->runs.empty()) entry->options |= 0x08;
  return Intern(std::move(entry));
}

std::u16string TSST2::GetEntryText(const TSSTEntry& entry) const {
  std::u16string text;
  const auto* bytes = reinterpret_cast<const uint8_t*>(entry.characters.data());
  if (entry.options & 1) {
    for (size_t i = 0; i + 1 < entry.characters.size(); i += 2) text.push_back(rtl::LoadLE16(bytes + i));
  } else {
    for (size_t i = 0; i < entry.characters.size(); ++i) text.push_back(bytes[i]);
  }
  return text;
}

void TSST2::Write(TXLSStream& stream) {
  if (fonts_ == nullptr) throw rtl::Exception("Can not write SST when FFonts = Nil");
  const int32_t unique = trie_.Count();
  const int32_t per_bucket = unique / 1027 < 7 ? 8 : unique / 1027 + 1;
  struct Bucket {
    uint32_t position;
    uint16_t offset;
  };
  std::vector<Bucket> buckets;

  SSTWriter out(stream, max_record_data_);
  out.Begin();
  const int64_t data_start = stream.GetPosition();
  uint8_t counts[8];
  rtl::StoreLE32(counts, total_);
  rtl::StoreLE32(counts + 4, total_);
  out.Bytes(counts, 8);
  uint32_t written = 0;
  trie_.ForEach([&](TSSTEntry& entry) {
    // No string header begins in the last 15 bytes of a record.
    if (out.Room() <= 15) out.StartContinue();
    if (written % static_cast<uint32_t>(per_bucket) == 0) {
      const int64_t position = stream.GetPosition();
      buckets.push_back({static_cast<uint32_t>(position),
                         static_cast<uint16_t>(position - out.LengthPosition() + 2)});
    }
    entry.sst_index = written;
    out.Word(entry.CharCount());
    out.Byte(entry.options);
    if (entry.options & 0x08) out.Word(static_cast<uint16_t>(entry.runs.size()));
    out.Characters(entry.characters, entry.options & 1);
    for (const TSSTRun& run : entry.runs) {
      // A run never straddles two records; its continuation has no option byte.
      if (out.Room() < 4) out.StartContinue();
      out.Word(run.first_char);
      out.Word(static_cast<uint16_t>(run.font->Index()));
    }
    ++written;
  });
  out.EndRecord();
  const int64_t end = stream.Seek(0, 2);
  stream.Seek(data_start + 4, 0);
  uint8_t unique_bytes[4];
  rtl::StoreLE32(unique_bytes, written);
  stream.WriteRaw(unique_bytes, 4);
  stream.Seek(end, 0);

  stream.WriteHeader(kIdExtSst, static_cast<uint16_t>(2 + 8 * buckets.size()));
  stream.WriteWord(static_cast<uint16_t>(per_bucket));
  for (const Bucket& bucket : buckets) {
    stream.WriteDWord(bucket.position);
    stream.WriteWord(bucket.offset);
    stream.WriteWord(0);
  }
}

void TSST2::Clear() {
  trie_.Clear();
  total_ = 0;
}

}  // namespace workbook
