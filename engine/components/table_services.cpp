// The table services of the query engine: temporary indexes over field lists, and the distinct
// mode through which a base table answers SELECT DISTINCT.

#include <string>
#include <vector>

#include "engine/components/definition_conversions.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "platform/rtl/collation.h"

namespace qvx {
namespace {

bool ListHolds(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& item : names) {
    if (rtl::AnsiSameText(item, name)) return true;
  }
  return false;
}

// The cursor's form of an index request: the fields, and for each of them "ASC" or "DESC" and
// "CASE" or "NO_CASE", from the table's three lists (all fields, the descending ones, the
// case-insensitive ones).
struct TIndexRequest {
  TIndexRequest(const std::string& field_names, const std::string& desc_fields,
                const std::string& case_insensitive_fields)
      : fields(SplitFieldList(field_names)) {
    const std::vector<std::string> desc = SplitFieldList(desc_fields);
    const std::vector<std::string> no_case = SplitFieldList(case_insensitive_fields);
    for (const std::string& field : fields) {
      directions.push_back(ListHolds(desc, field) ? "DESC" : "ASC");
      cases.push_back(ListHolds(no_case, field) ? "NO_CASE" : "CASE");
    }
  }
  std::vector<std::string> fields;
  std::vector<std::string> directions;
  std::vector<std::string> cases;
};

}  // namespace

void TQVXTable::CreateTemporaryIndex(const std::string& field_names, const std::string& desc_fields,
                                     const std::string& case_insensitive_fields, bool& created,
                                     std::string& index_name) {
  if (Cursor() == nullptr) throw EQVXException(10311, "Nil pointer occured");
  const TIndexRequest request(field_names, desc_fields, case_insensitive_fields);
  Cursor()->CreateTemporaryIndex(request.fields, request.directions, request.cases, created, index_name);
  // The table's IndexDefs show the new index at their next use.
  if (created) IndexDefs().SetUpdated(false);
}

bool TQVXTable::HasIndexOnFields(const std::string& field_names, const std::string& desc_fields,
                                 const std::string& case_insensitive_fields) {
  if (Cursor() == nullptr) throw EQVXException(10514, "Nil pointer occured");
  const TIndexRequest request(field_names, desc_fields, case_insensitive_fields);
  return Cursor()->HasIndexOnFields(request.fields, request.directions, request.cases);
}

void TQVXTable::SetDistinct(const std::string& field_names, const std::string& desc_fields,
                            const std::string& case_insensitive_fields) {
  if (Cursor() == nullptr) throw EQVXException(10319, "Nil pointer occured");
  const TIndexRequest request(field_names, desc_fields, case_insensitive_fields);
  Cursor()->SetDistinct(request.fields, request.directions, request.cases);
  IndexDefs().SetUpdated(false);
  SetIndexName(Cursor()->IndexName());
}

void TQVXTable::CopyDistinctFrom(TQVXTable& table) {
  if (Cursor() == nullptr || table.Cursor() == nullptr) throw EQVXException(10319, "Nil pointer occured");
  IndexDefs().SetUpdated(false);
  SetIndexName(table.Cursor()->IndexName());
  Cursor()->SetDistinctFieldCount(table.Cursor()->Restrictions().DistinctFieldCount);
  Cursor()->ResetFilterBitmap();
}

}  // namespace qvx
