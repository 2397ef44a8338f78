/*
 * Builds the default record list of the workbook-globals substream in a fixed order, with empty
 * placeholder records where generated records are later inserted, and reads and writes the user
 * name kept in the WRITEACCESS body.
 */
#include "workbook/records/globals_template.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_order.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

// 3 header bytes plus 109 characters make the 112-byte WRITEACCESS body.
constexpr size_t kUserNameCharacters = 109;
constexpr uint16_t kWriteAccessLength = 112;

// Stores the words little-endian from offset 0; the caller sizes the body for them, as WINDOW1
// does with 18 bytes for nine words.
void StoreWords(TRawRecord& record, std::initializer_list<uint16_t> words) {
  size_t at = 0;
  for (const uint16_t word : words) {
    rtl::StoreLE16(record.body.data() + at, word);
    at += 2;
  }
}

}  // namespace

// Writes the version word 0x0600 and the substream type, then two words and two 32-bit fields,
// which makes 16 bytes, so body must hold at least that many.
void StoreBiff8Bof(uint8_t* body, uint16_t substream_type) {
  rtl::StoreLE16(body, 0x0600);
  rtl::StoreLE16(body + 2, substream_type);
  rtl::StoreLE16(body + 4, 6319);
  rtl::StoreLE16(body + 6, 1997);
  rtl::StoreLE32(body + 8, 0x000080C9);
  rtl::StoreLE32(body + 12, 0x00000106);
}

void TRecordStorageGlobals::BuildTemplate() {
  // Clearing first lets a rebuild start over instead of adding a second set of records.
  Clear();
  StoreBiff8Bof(AddDefault(kIdBof, 16).body.data(), 0x0005);
  AddDefault(kIdWriteAccess, kWriteAccessLength);
  // Must come after WRITEACCESS is added, because SetUserName writes into that body and fills it
  // with spaces.
  SetUserName(u"");
  AddDefaultWord(kIdCodePage, 1200);
  AddDefaultWord(kIdDsf, 0);
  AddDefault(kIdTabId, 0);
  AddDefaultWord(kIdFnGroupCount, 14);
  AddDefaultWord(kIdWindowProtect, 0);
  AddDefaultWord(kIdProtect, 0);
  AddDefaultWord(kIdPassword, 0);
  AddDefaultWord(kIdProt4Rev, 0);
  StoreWords(AddDefault(kIdWindow1, 18), {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600});
  AddDefaultWord(kIdBackup, 0);
  AddDefaultWord(kIdHideObj, 0);
  AddDefaultWord(kIdDateMode, 0);
  AddDefaultWord(kIdPrecision, 1);
  AddDefaultWord(kIdRefreshAll, 0);
  AddDefaultWord(kIdBookBool, 0);
  AddDefault(kPlaceholderFormats, 0);
  AddDefault(kPlaceholderSheetList, 0);
  StoreWords(AddDefault(kIdCountry, 4), {1, 46});
  // RECALCID takes 8 bytes: two words, then a 32-bit value at offset 4.
  TRawRecord& recalc = AddDefault(kIdRecalcId, 8);
  StoreWords(recalc, {0x01C1, 0});
  rtl::StoreLE32(recalc.body.data() + 4, 0x00FFFFFF);
  AddDefault(kPlaceholderNames, 0);
  AddDefault(kPlaceholderDrawingGroup, 0);
  AddDefault(kPlaceholderSharedStrings, 0);
  AddDefault(kIdEof, 0);
}

// Widens each byte from offset 3 into a character, at most 109 of them, then trims characters up
// to space at both ends, which drops the space padding that SetUserName leaves.
std::u16string TRecordStorageGlobals::GetUserName() const {
  const std::span<uint8_t> body = Body(kIdWriteAccess);
  std::u16string name;
  for (size_t i = 3; i < body.size() && i < 3 + kUserNameCharacters; ++i) name.push_back(body[i]);
  while (!name.empty() && name.back() <= u' ') name.pop_back();
  size_t start = 0;
  while (start < name.size() && name[start] <= u' ') ++start;
  return name.substr(start);
}

void TRecordStorageGlobals::SetUserName(std::u16string_view name) {
  const std::span<uint8_t> body = Body(kIdWriteAccess);
  // Longer names are cut to 109 characters. Each kept character stores only its low byte, so
  // U+0141 is stored as 0x41. Byte 2 is set to 0 before the characters.
  const size_t count = std::min(name.size(), kUserNameCharacters);
  std::fill(body.begin(), body.end(), static_cast<uint8_t>(' '));
  rtl::StoreLE16(body.data(), static_cast<uint16_t>(count));
  body[2] = 0;
  for (size_t i = 0; i < count; ++i) body[3 + i] = static_cast<uint8_t>(name[i]);
}

}  // namespace workbook
