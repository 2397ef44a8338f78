#pragma once
// TQVXMetaObjectDefs: the owning list behind the field, index and constraint lists of a table.
// Items keep their insertion order; names are found without regard to case.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/meta_object_def.h"
#include "platform/rtl/stream.h"

namespace qvx {

class TQVXMetaObjectDefs {
 public:
  TQVXMetaObjectDefs() = default;
  virtual ~TQVXMetaObjectDefs() = default;
  TQVXMetaObjectDefs(const TQVXMetaObjectDefs&) = delete;
  TQVXMetaObjectDefs& operator=(const TQVXMetaObjectDefs&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  TQVXMetaObjectDef* GetItem(int32_t index) const { return items_.at(static_cast<size_t>(index)).get(); }

  // A new item of the list's own kind, appended and returned. The base list and the constraint
  // list make none: "The method '%s' not overrided in class '%s'" (30339).
  virtual TQVXMetaObjectDef* InternalAddCreated();
  // Clears the list and reads the item count into StreamCount; the descendants read the items.
  virtual void LoadFromStream(rtl::TStream& stream);
  virtual void SaveToStream(rtl::TStream& stream) const;
  // Clears the list and copies Other's items in order; a name met twice raises
  // "Duplicate field name %s" (10424), leaving the items copied before it.
  virtual void Assign(const TQVXMetaObjectDefs& other);
  virtual void Delete(int32_t index);
  virtual void Move(int32_t cur_index, int32_t new_index);
  virtual void Clear();

  int32_t IndexOfName(std::string_view name) const;
  TQVXMetaObjectDef* FindByName(std::string_view name) const;
  int32_t IndexOfObjectID(int32_t object_id) const;
  TQVXMetaObjectDef* FindByObjectID(int32_t object_id) const;

  // The item count that the last LoadFromStream read.
  int32_t StreamCount() const { return stream_count_; }

 protected:
  // The typed lists accept only items of their own kind and pass them on to these.
  TQVXMetaObjectDef* AddItem(std::unique_ptr<TQVXMetaObjectDef> def);
  TQVXMetaObjectDef* InsertItem(int32_t index, std::unique_ptr<TQVXMetaObjectDef> def);
  // Frees the item at index and puts def there.
  TQVXMetaObjectDef* SetItemAt(int32_t index, std::unique_ptr<TQVXMetaObjectDef> def);

  virtual std::string_view ClassName() const { return "TQVXMetaObjectDefs"; }
  // Reads the item count, refusing a negative one or one that the remaining bytes cannot hold
  // at min_item_size bytes per item.
  int32_t ReadItemCount(rtl::TStream& stream, int64_t min_item_size, int32_t native_error);
  void SetStreamCount(int32_t count) { stream_count_ = count; }

 private:
  std::vector<std::unique_ptr<TQVXMetaObjectDef>> items_;
  int32_t stream_count_ = 0;
};

}  // namespace qvx
