#pragma once
// TSST2: the workbook's shared string table. Every text of a text cell is stored once, however
// many cells show it; the table counts how often each text was added and never removes one. In
// BIFF8 it is written as the SST record (continued in CONTINUE records) and the EXTSST index.
//
// Each entry's position in the SST record is the index its cells write. The file writer gives
// the indexes in one explicit step, AssignIndexes, before it writes anything; writing the table
// then checks that every entry still sits at its index.
//
// An entry costs its characters and a small fixed part: the characters of all entries lie in
// large shared blocks, and the trie lists only the slots it uses.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/sheets/hash_trie.h"

namespace workbook {

class TExcelPalette;
class TRecordWriter;
class TXFont;
class TXFonts;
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

// One text of the table: 8-bit (option bit 0x01 clear) or UTF-16LE characters, with rich-text
// runs when option bit 0x08 is set. The table owns the entry and its characters.
struct TSSTEntry {
  uint32_t sst_index = 0xFFFF;  // position in the SST record, once assigned
  uint32_t ref_count = 1;
  uint32_t runs = 0;  // 1 + the number of the entry's run list, 0 without runs
  uint16_t char_count = 0;
  uint8_t options = 0;
  const char* chars = nullptr;  // char_count bytes, or 2 x char_count when 16-bit
  TSSTEntry* next = nullptr;    // the next entry of its chain in the trie

  uint16_t CharCount() const { return char_count; }
  std::string_view Characters() const { return {chars, options & 1 ? 2u * char_count : char_count}; }
};

// CRC-32 (reflected polynomial 0xEDB88320) from 0xFFFFFFFF without final inversion: the hash by
// which the table files its texts. An empty run gives 0xFFFFFFFF.
uint32_t SSTHash(std::string_view bytes);

class TSST2 {
 public:
  // fonts may be null for a table that is never written.
  explicit TSST2(TXFonts* fonts);
  TSST2(const TSST2&) = delete;
  TSST2& operator=(const TSST2&) = delete;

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
  std::span<const TSSTRun> Runs(const TSSTEntry& entry) const;

  int32_t UniqueCount() const { return trie_.Count(); }
  uint32_t TotalCount() const { return total_; }
  int32_t NodeCount() const { return trie_.NodeCount(); }

  void SetMaxRecordSize(int32_t size) { max_record_data_ = size; }
  int32_t GetMaxRecordSize() const { return max_record_data_; }

  // Gives every entry its position in the SST record, in the order the table writes them.
  void AssignIndexes();
  // The SST, CONTINUE and EXTSST records. Raises "Can not write SST when FFonts = Nil" for a
  // table without fonts, and an error when an entry is not at the index AssignIndexes gave it
  // (a text added since).
  void Write(TRecordWriter& writer) const;
  void Clear();

 private:
  struct EntryTraits {
    const TSST2* sst;
    uint32_t Hash(const TSSTEntry& e) const;
    bool Equal(const TSSTEntry& a, const TSSTEntry& b) const;
    TSSTEntry*& Next(TSSTEntry& e) const { return e.next; }
  };

  // The probe with its characters filled from text.
  void FillProbe(std::u16string_view text);
  TSSTEntry& Store(uint32_t hash);
  const char* KeepCharacters(std::string_view bytes);

  TXFonts* fonts_;
  THashTrie<TSSTEntry, EntryTraits> trie_;
  std::deque<TSSTEntry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;  // the characters of the entries
  size_t block_room_ = 0;
  char* block_next_ = nullptr;
  std::vector<std::vector<TSSTRun>> run_lists_;
  TSSTEntry probe_;      // the lookup entry of the Add operations
  std::string scratch_;  // its characters
  uint32_t total_ = 0;
  int32_t max_record_data_ = 8224;
};

}  // namespace workbook
