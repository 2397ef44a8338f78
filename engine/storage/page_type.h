#pragma once
// Page types stored in the page header, their names, and the check that a page read for one
// purpose really is of that type.

#include <cstdint>
#include <string>

namespace qvx {

enum TQVXPageType : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
};

// GetPage accepts a page of any type when asked for this one.
inline constexpr uint16_t kAnyPageType = 255;

// "Unknown Page" ... "TableIndex Page"; a code above 12 raises "Unknown Page Type: (%d)" (30382).
std::string PageTypeName(uint16_t page_type);

// Nothing when found equals wanted, else "Wrong page type. Found '%s', but wanted: '%s'" with
// the caller's native code.
void CheckPageType(uint16_t found, uint16_t wanted, int32_t error_code);

}  // namespace qvx
