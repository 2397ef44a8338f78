#include "workbook/sheets/shared_strings.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/formats/fonts.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {
namespace {

// The characters of the entries are kept in blocks of this size; a text longer than a quarter
// of it gets a block of its own, so that little of a block is left unused.
constexpr size_t kCharacterBlock = 256 * 1024;

}  // namespace

uint32_t SSTHash(std::string_view bytes) {
  // zlib inverts the register before and after; the table files texts by the register itself.
  return ~static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

uint32_t TSST2::EntryTraits::Hash(const TSSTEntry& e) const {
  // The characters alone: a run names its font by position in the font table, which moves when
  // an earlier font goes, and a filed hash must never change. Runs take part in equality.
  return SSTHash(e.Characters());
}

bool TSST2::EntryTraits::Equal(const TSSTEntry& a, const TSSTEntry& b) const {
  if (a.options != b.options || a.char_count != b.char_count) return false;
  const std::string_view x = a.Characters(), y = b.Characters();
  // Texts that share a chain mostly differ in their first byte: that spares the comparison call.
  if (!x.empty() && x[0] != y[0]) return false;
  if (x != y) return false;
  return a.runs == b.runs || std::ranges::equal(sst->Runs(a), sst->Runs(b));
}

TSST2::TSST2(TXFonts* fonts) : fonts_(fonts), trie_(EntryTraits{this}) {}

void TSST2::FillProbe(std::u16string_view text) {
  if (text.size() > 0xFFFF) throw rtl::ERangeError("A shared string holds at most 65535 characters");
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  scratch_.resize(text.size() * (wide ? 2 : 1));
  char* out = scratch_.data();
  for (const char16_t c : text) {
    *out++ = static_cast<char>(c & 0xFF);
    if (wide) *out++ = static_cast<char>(c >> 8);
  }
  probe_ = TSSTEntry{};
  probe_.char_count = static_cast<uint16_t>(text.size());
  probe_.options = wide ? 1 : 0;
  probe_.chars = scratch_.data();
}

const char* TSST2::KeepCharacters(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  if (bytes.size() > kCharacterBlock / 4) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes.size()));
    std::memcpy(blocks_.back().get(), bytes.data(), bytes.size());
    return blocks_.back().get();
  }
  if (bytes.size() > block_room_) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kCharacterBlock));
    block_next_ = blocks_.back().get();
    block_room_ = kCharacterBlock;
  }
  char* kept = block_next_;
  std::memcpy(kept, bytes.data(), bytes.size());
  block_next_ += bytes.size();
  block_room_ -= bytes.size();
  return kept;
}

TSSTEntry& TSST2::Store(uint32_t hash) {
  TSSTEntry& entry = entries_.emplace_back(probe_);
  entry.chars = KeepCharacters(probe_.Characters());
  trie_.Insert(entry, hash);
  return entry;
}

TSSTEntry& TSST2::AddWideStr(std::u16string_view text) {
  FillProbe(text);
  ++total_;
  const uint32_t hash = SSTHash(probe_.Characters());
  if (TSSTEntry* found = trie_.Find(probe_, hash)) {
    ++found->ref_count;
    return *found;
  }
  return Store(hash);
}

TSSTEntry& TSST2::AddRichStr(std::u16string_view text, std::span<const TRichTextRun> runs,
                             const TExcelPalette& palette) {
  if (fonts_ == nullptr) throw rtl::Exception("Can not add formatted string when FFonts = Nil");
  FillProbe(text);
  int32_t previous = -1;
  for (const TRichTextRun& run : runs) {
    if (run.font == nullptr || run.first_char >= text.size() || run.first_char <= previous) {
      throw rtl::ERangeError("Invalid rich text run");
    }
    previous = run.first_char;
  }
  std::vector<TSSTRun> kept;
  for (const TRichTextRun& run : runs)
    kept.push_back({run.first_char, &fonts_->FindOrAddTFont(*run.font, palette)});
  ++total_;
  const uint32_t hash = SSTHash(probe_.Characters());
  if (!kept.empty()) {
    // The run list is filed first, so that the probe can be compared with stored entries.
    run_lists_.push_back(std::move(kept));
    probe_.runs = static_cast<uint32_t>(run_lists_.size());
    probe_.options |= 0x08;
  }
  if (TSSTEntry* found = trie_.Find(probe_, hash)) {
    if (probe_.runs != 0) run_lists_.pop_back();
    ++found->ref_count;
    return *found;
  }
  TSSTEntry& entry = Store(hash);
  for (const TSSTRun& run : Runs(entry)) run.font->AddRef();
  return entry;
}

std::span<const TSSTRun> TSST2::Runs(const TSSTEntry& entry) const {
  if (entry.runs == 0) return {};
  return run_lists_[entry.runs - 1];
}

std::u16string TSST2::GetEntryText(const TSSTEntry& entry) const {
  std::u16string text;
  const std::string_view chars = entry.Characters();
  const auto* bytes = reinterpret_cast<const uint8_t*>(chars.data());
  text.reserve(entry.char_count);
  if (entry.options & 1) {
    for (size_t i = 0; i + 1 < chars.size(); i += 2) text.push_back(rtl::LoadLE16(bytes + i));
  } else {
    for (size_t i = 0; i < chars.size(); ++i) text.push_back(bytes[i]);
  }
  return text;
}

void TSST2::AssignIndexes() {
  uint32_t index = 0;
  trie_.ForEach([&](TSSTEntry& entry) { entry.sst_index = index++; });
}

void TSST2::Write(TRecordWriter& out) const {
  if (fonts_ == nullptr) throw rtl::Exception("Can not write SST when FFonts = Nil");
  const int32_t unique = trie_.Count();
  const int32_t per_bucket = unique / 1027 < 7 ? 8 : unique / 1027 + 1;
  struct Bucket {
    uint32_t position;
    uint16_t offset;
  };
  std::vector<Bucket> buckets;

  out.BeginContinuable(kIdSst);
  out.DWord(total_).DWord(static_cast<uint32_t>(unique));
  uint32_t written = 0;
  trie_.ForEach([&](const TSSTEntry& entry) {
    if (entry.sst_index != written) {
      throw rtl::Exception("The shared strings were not given their indexes before the table was written");
    }
    // No string header begins in the last 15 bytes of a record.
    if (out.Room() <= 15) out.Continue();
    if (written % static_cast<uint32_t>(per_bucket) == 0) {
      // The offset counts from the open record's header: 4 header bytes and the body so far.
      buckets.push_back({static_cast<uint32_t>(out.Position()),
                         static_cast<uint16_t>(4 + out.MaxRecordData() - out.Room())});
    }
    const std::span<const TSSTRun> runs = Runs(entry);
    out.Word(entry.CharCount()).Byte(entry.options);
    if (entry.options & 0x08) out.Word(static_cast<uint16_t>(runs.size()));
    out.Characters(entry.Characters(), entry.options & 1);
    for (const TSSTRun& run : runs) {
      // A run never straddles two records; its continuation has no option byte.
      if (out.Room() < 4) out.Continue();
      out.Word(run.first_char).Word(static_cast<uint16_t>(run.font->Index()));
    }
    ++written;
  });
  out.Finish();

  out.Begin(kIdExtSst);
  out.Word(static_cast<uint16_t>(per_bucket));
  for (const Bucket& bucket : buckets) out.DWord(bucket.position).Word(bucket.offset).Word(0);
  out.Finish();
}

void TSST2::Clear() {
  trie_.Clear();
  entries_.clear();
  blocks_.clear();
  block_room_ = 0;
  block_next_ = nullptr;
  run_lists_.clear();
  total_ = 0;
}

}  // namespace workbook
