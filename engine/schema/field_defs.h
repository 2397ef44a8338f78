#pragma once
// TQVXFieldDefs: the columns of a table in column order, and the record layout that follows from
// them. A stored record and a record buffer both start with one null flag per column (a set bit
// means null), ceil(N / 8) bytes, followed by the columns in list order without gaps: each takes
// StoredSize bytes in a stored record and BufferSize bytes in a record buffer.

#include <cstdint>
#include <string_view>

#include "engine/schema/field_def.h"
#include "engine/schema/typed_meta_object_defs.h"

namespace qvx {

class TQVXFieldDefs : public TQVXTypedMetaObjectDefs<TQVXFieldDef> {
 public:
  // The item count (int32) and each field definition.
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

  // Copies the other list's definitions, each numbered as the table field it is here
  // (TableFieldNo = its index): a cursor's copy of its table's fields is its visible fields as
  // well while no projection is set.
  void Assign(const TQVXMetaObjectDefs& other) override;

  // Copies the other list's definitions exactly as they are, TableFieldNo and the count read by
  // the last LoadFromStream included, without checking their names again: for a list whose
  // definitions were read from a stream, and so passed that stream's checks.
  void CopyCheckedItems(const TQVXFieldDefs& other);

  TQVXFieldDef* AddFieldDef() { return InternalAddCreated(); }
  TQVXFieldDef* GetFieldDef(int32_t index) const { return Item(index); }
  TQVXFieldDef* FindFieldDef(std::string_view name) const { return FindItem(name); }

  // Sets every column's StoredOffset and BufferOffset from the sizes its CalcSizes gave. A record
  // whose size would not fit an int32 raises the platform's overflow error.
  void CalcRecordLayout();
  // Null-flag bytes plus the sum of BufferSize / StoredSize.
  int32_t GetRecordBufferSize() const;
  int32_t GetStoredRecordSize() const;
  int32_t GetNullFlagsSize() const { return (GetCount() + 7) / 8; }

 protected:
  std::string_view ClassName() const override { return "TQVXFieldDefs"; }
};

}  // namespace qvx
