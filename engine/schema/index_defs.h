#pragma once
// TQVXIndexDefs: the indexes of a table, and the choice of an index that serves a list of
// fields in a given order. Temporary indexes are visible only to the session that made them and
// are never written to a stream.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/index_def.h"
#include "engine/schema/typed_meta_object_defs.h"

namespace qvx {

class TQVXFieldDefs;

class TQVXIndexDefs : public TQVXTypedMetaObjectDefs<TQVXIndexDef> {
 public:
  // The count of permanent indexes (int32) and each of their definitions.
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

  TQVXIndexDef* AddIndexDef() { return InternalAddCreated(); }
  TQVXIndexDef* GetIndexDef(int32_t index) const { return Item(index); }
  // Frees the definition at index and puts def there.
  TQVXIndexDef* SetIndexDef(int32_t index, std::unique_ptr<TQVXIndexDef> def) {
    return SetItem(index, std::move(def));
  }
  TQVXIndexDef* FindIndexDef(std::string_view name) const { return FindItem(name); }
  // Whether Assign(other) would leave this list as it stands, item by item: a cursor that holds
  // its table's definitions already need not copy them again (and the copy allocates every
  // definition and column anew).
  bool SameAs(const TQVXIndexDefs& other) const;

  // The ObjectID of the first index whose leading columns serve the fields, -1 when none.
  // Directions "ASC" / "DESC" require that direction (any other text accepts both); Cases "CASE"
  // requires a case-sensitive column for a text field, "NO_CASE" a case-insensitive column for
  // any field. A temporary index of another session is skipped, and so is a column that keeps
  // fewer bytes of a text field than the field holds, up to kWholeTextKeyLength (it does not give
  // the order of the whole texts). A field that field_defs does not hold counts as a field of no
  // text type.
  // A missing list raises "Nil pointer occured" (10389, 10390, 10391); lists of different counts
  // raise "Error - different lists length. L1 = %d, L2 = %d" (10276, 10277).
  int32_t FindIndexForFields(const std::vector<std::string>* field_names,
                             const std::vector<std::string>* directions,
                             const std::vector<std::string>* cases, int32_t session_id,
                             const TQVXFieldDefs* field_defs) const;
  bool IndexExistsForFields(const std::vector<std::string>* field_names,
                            const std::vector<std::string>* directions, const std::vector<std::string>* cases,
                            int32_t session_id, const TQVXFieldDefs* field_defs) const {
    return FindIndexForFields(field_names, directions, cases, session_id, field_defs) != -1;
  }

 protected:
  std::string_view ClassName() const override { return "TQVXIndexDefs"; }
};

}  // namespace qvx
