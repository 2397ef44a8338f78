/*
 * Maps page type codes to their display names and raises an engine error naming both types when a
 * page's type is not the one wanted.
 */
#include "engine/storage/page_type.h"

#include <array>
#include <string_view>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

// Each name's index is its code in TQVXPageType, so the order must follow the enum. For example,
// code 10 yields "TableRecord Page".
constexpr std::array<std::string_view, 13> kPageTypeNames = {
    "Unknown Page",
    "Empty Page",
    "EAM Page",
    "PFS Page",
    "FileSystemDirectory Page",
    "ActiveSessionList Page",
    "TableList Page",
    "TableLocks Page",
    "TableMetaData Page",
    "TableMostUpdated Page",
    "TableRecord Page",
    "TableBlob Page",
    "TableIndex Page",
};

}  // namespace

std::string PageTypeName(uint16_t page_type) {
  if (page_type >= kPageTypeNames.size()) {
    throw EQVXException(30382, "Unknown Page Type: (%d)", {static_cast<int>(page_type)});
  }
  return std::string(kPageTypeNames[page_type]);
}

// Names are built only on a mismatch; a found code of 13 or more raises 30382 instead of the
// caller's code.
void CheckPageType(uint16_t found, uint16_t wanted, int32_t error_code) {
  if (found == wanted) return;
  throw EQVXException(error_code, "Wrong page type. Found '%s', but wanted: '%s'",
                      {PageTypeName(found), PageTypeName(wanted)});
}

}  // namespace qvx
