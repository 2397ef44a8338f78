#include "engine/schema/index_defs.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_integers.h"
#include "engine/schema/ascending_index_search.h"
#include "engine/schema/definition_names.h"
#include "engine/schema/field_defs.h"

namespace qvx {
namespace {

// The least bytes a stored index definition takes: a name's length byte, ObjectID, the three
// flags, the column count and RootPageNo.
constexpr int64_t kMinStoredIndexDefSize = 1 + 4 + 3 + 4 + 4;

const TQVXFieldDef* TextField(const TQVXFieldDefs* field_defs, std::string_view name) {
  const TQVXFieldDef* def = field_defs != nullptr ? field_defs->FindFieldDef(name) : nullptr;
  return def != nullptr && IsStringBaseType(def->BaseType()) ? def : nullptr;
}

// An index column that keeps fewer bytes of a text than the field holds orders its entries by
// that cut part first, which with case or punctuation significant is not the order of the whole
// texts: walking it does not give the order asked for. No index keeps more than
// kWholeTextKeyLength bytes for an order, so one that keeps that many serves.
bool CutsText(const TQVXIndexColumn& column, const TQVXFieldDef& field) {
  const bool wide = IsWideStringBaseType(field.BaseType());
  int32_t kept = column.MaxIndexedLength();
  if (kept <= 0) return false;
  if (wide) kept &= ~1;
  const int32_t text_bytes = field.BufferSize() - (wide ? 2 : 1);
  return kept < std::min(text_bytes, TQVXIndexColumn::kWholeTextKeyLength & ~1);
}

bool ColumnServes(const TQVXIndexColumn& column, std::string_view field_name, std::string_view direction,
                  std::string_view case_rule, const TQVXFieldDef* text_field) {
  // Compared in place: a query's check whether an index serves its ORDER BY makes no upper-case
  // copy of each name it looks at.
  if (!SameIdentifier(column.FieldName(), field_name)) return false;
  if (text_field != nullptr && CutsText(column, *text_field)) return false;
  if (direction == "ASC" && column.Descending() != 0) return false;
  if (direction == "DESC" && column.Descending() == 0) return false;
  if (case_rule == "CASE" && text_field != nullptr && column.CaseInsensitive() != 0) return false;
  if (case_rule == "NO_CASE" && column.CaseInsensitive() == 0) return false;
  return true;
}

}  // namespace

void TQVXIndexDefs::LoadFromStream(rtl::TStream& stream) {
  const int32_t count = ReadItemCount(stream, kMinStoredIndexDefSize, 10159);
  for (int32_t i = 0; i < count; ++i) InternalAddCreated()->LoadFromStream(stream);
}

void TQVXIndexDefs::SaveToStream(rtl::TStream& stream) const {
  int32_t permanent = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (GetIndexDef(i)->Temporary() == 0) ++permanent;
  }
  StreamWriteInt32(stream, permanent, 10343);
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (GetIndexDef(i)->Temporary() == 0) GetIndexDef(i)->SaveToStream(stream);
  }
}

bool TQVXIndexDefs::SameAs(const TQVXIndexDefs& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (!GetIndexDef(i)->SameAs(*other.GetIndexDef(i))) return false;
  return true;
}

int32_t TQVXIndexDefs::FindIndexForFields(const std::vector<std::string>* field_names,
                                          const std::vector<std::string>* directions,
                                          const std::vector<std::string>* cases, int32_t session_id,
                                          const TQVXFieldDefs* field_defs) const {
  if (field_names == nullptr) throw EQVXException(10389, "Nil pointer occured");
  if (directions == nullptr) throw EQVXException(10390, "Nil pointer occured");
  if (cases == nullptr) throw EQVXException(10391, "Nil pointer occured");
  const auto count = static_cast<long long>(field_names->size());
  if (field_names->size() != directions->size()) {
    throw EQVXException(10276, "Error - different lists length. L1 = %d, L2 = %d",
                        {count, static_cast<long long>(directions->size())});
  }
  if (field_names->size() != cases->size()) {
    throw EQVXException(10277, "Error - different lists length. L1 = %d, L2 = %d",
                        {count, static_cast<long long>(cases->size())});
  }

  std::vector<const TQVXFieldDef*> text_fields;
  text_fields.reserve(field_names->size());
  for (const auto& name : *field_names) text_fields.push_back(TextField(field_defs, name));

  for (int32_t i = 0; i < GetCount(); ++i) {
    const TQVXIndexDef& index = *GetIndexDef(i);
    if (index.GetColumnCount() < count) continue;
    if (index.Temporary() != 0 && index.OwnerSessionID() != session_id) continue;
    bool matches = true;
    for (size_t k = 0; k < field_names->size() && matches; ++k) {
      matches = ColumnServes(*index.GetColumn(static_cast<int32_t>(k)), (*field_names)[k], (*directions)[k],
                             (*cases)[k], text_fields[k]);
    }
    if (matches) return index.ObjectID();
  }
  return -1;
}

int32_t FindAscendingIndexForFields(const TQVXIndexDefs& indexes,
                                    std::span<const std::string_view> field_names, int32_t session_id,
                                    const TQVXFieldDefs* field_defs) {
  const auto count = static_cast<int32_t>(field_names.size());
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TQVXIndexDef& index = *indexes.GetIndexDef(i);
    if (index.GetColumnCount() < count) continue;
    if (index.Temporary() != 0 && index.OwnerSessionID() != session_id) continue;
    bool matches = true;
    for (int32_t k = 0; k < count && matches; ++k) {
      const std::string_view name = field_names[static_cast<size_t>(k)];
      matches = ColumnServes(*index.GetColumn(k), name, "ASC", "CASE", TextField(field_defs, name));
    }
    if (matches) return index.ObjectID();
  }
  return -1;
}

}  // namespace qvx
