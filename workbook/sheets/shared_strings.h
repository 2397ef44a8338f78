#pragma once
// TSST2: the workbook's shared string table. Every text of a text cell is stored once, however
// many cells show it; the table counts how often each text was added and never removes one. In
// BIFF8 it is written as the SST record (continued in CONTINUE records) and the EXTSST index,
// and each entry's position in the SST becomes the index its cells write.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/sheets/hash_trie.h"

namespace workbook {

class TXFonts;
class TXLSStream;

// One text of the table: plain 8-bit (option byte 0) or UTF-16 (option byte 1) characters.
struct TSSTEntry {
  uint32_t sst_index = 0xFFFF;  // position in the SST record once written
  uint32_t ref_count = 1;
  uint8_t options = 0;
  std::string characters;       // n bytes, or 2n bytes UTF-16LE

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
  explicit TSST2(const TXFonts* fonts) : fonts_(fonts) {}

  // Interns text: 8-bit when no character is above 255, else UTF-16. An equal text already in
  // the table counts one more addition and is returned. Texts hold at most 65535 characters
  // (rtl::ERangeError otherwise), the most a BIFF string can count.
  TSSTEntry& AddWideStr(std::u16string_view text);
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
    static uint32_t Hash(const TSSTEntry& e) { return SSTHash(e.characters); }
    static bool Equal(const TSSTEntry& a, const TSSTEntry& b) {
      return (a.options & 1) == (b.options & 1) && a.characters == b.characters;
    }
  };

  THashTrie<TSSTEntry, EntryTraits> trie_;
  const TXFonts* fonts_;
  uint32_t total_ = 0;
  int32_t max_record_data_ = 8224;
};

}  // namespace workbook
