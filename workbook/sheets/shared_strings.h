#pragma once
// TSST2: the workbook's shared string table. Every text of a text cell is stored once, however
// many cells show it; the table counts how often each text was added and never removes one. In
// BIFF8 it is written as the SST record (continued in CONTINUE records) and the EXTSST index,
// and each entry's position in the SST becomes the index its cells write.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/sheets/hash_trie.h"

namespace workbook {

class TExcelPalette;
class TXFont;
class TXFonts;
class TXLSStream;
struct TPlatformFont;

// A run of a rich text as a caller gives it: the platform font from a character position on.
struct TRichTextRun {
  uint16_t first_char = 0;
  const TPlatformFont* font = nullptr;
};

// A run as the table keeps it: the workbook font (counted by the run) from a position on.
struct TSSTRun {
  uint16_t first_char = 0;
  TXFont* font = nullptr;
  friend bool operator==(const TSSTRun&, const TSSTRun&) = default;
};

// One text of the table: 8-bit (option bit 0x01 clear) or UTF-16 characters, with rich-text
// runs when option bit 0x08 is set.
struct TSSTEntry {
  uint32_t sst_index = 0xFFFF;  // position in the SST record once written
  uint32_t ref_count = 1;
  uint8_t options = 0;
  std::string characters;       // n bytes, or 2n bytes UTF-16LE
  std::vector<TSSTRun> runs;

  uint16_t CharCount() const {
    return static_cast<uint16_t>(options & 1 ? characters.size() / 2 : characters.size());
  }
};

// CRC-32 (reflected polynomial 0xEDB88320) from 0xFFFFFFFF without final inversion: the hash by
// which the table files its texts. An empty run gives 0xFFFFFFFF.
uint32_t SSTHash(std::string_view bytes);

class TSST2 {
 public:
  // fonts may be null for a table that is never written.
  explicit TSST2(TXFonts* fonts) : fonts_(fonts) {}

  // Interns text: 8-bit when no character is above 255, else UTF-16. An equal text already in
  // the table counts one more addition and is returned. Texts hold at most 65535 characters
  // (rtl::ERangeError otherwise), the most a BIFF string can count.
  TSSTEntry& AddWideStr(std::u16string_view text);
  // A rich text: each run's platform font becomes a workbook font (found or added through
  // TXFonts::FindOrAddTFont), which the run counts as a use. Runs must start inside the text, in
  // ascending order; raises "Can not add formatted string when FFonts = Nil" without fonts.
  TSSTEntry& AddRichStr(std::u16string_view text, std::span<const TRichTextRun> runs,
                        const TExcelPalette& palette);
  std::u16string GetEntryText(const TSSTEntry& entry) const;

  int32_t UniqueCount() const { return trie_.Count(); }
  uint32_t TotalCount() const { return total_; }
  int32_t NodeCount() const { return trie_.NodeCount(); }

  void SetMaxRecordSize(int32_t size) { max_record_data_ = size; }
  int32_t GetMaxRecordSize() const { return max_record_data_; }

  // The SST, CONTINUE and EXTSST records. Raises "Can not write SST when FFonts = Nil" for a
  // table without fonts.
  void Write(TXLSStream& stream);
  void Clear();

 private:
  struct EntryTraits {
    static uint32_t Hash(const TSSTEntry& e);
    static bool Equal(const TSSTEntry& a, const TSSTEntry& b) {
      return (a.options & 1) == (b.options & 1) && a.characters == b.characters && a.runs == b.runs;
    }
  };

  std::unique_ptr<TSSTEntry> MakeEntry(std::u16string_view text) const;
  static void FillEntry(TSSTEntry& entry, std::u16string_view text);
  TSSTEntry& Intern(std::unique_ptr<TSSTEntry> entry);

  THashTrie<TSSTEntry, EntryTraits> trie_;
  TXFonts* fonts_;
  uint32_t total_ = 0;
  std::unique_ptr<TSSTEntry> probe_;  // the lookup entry of AddWideStr, kept for its buffer
  int32_t max_record_data_ = 8224;
};

}  // namespace workbook
