#pragma once
// Test helpers of the disk engine: a paged store in memory with 4096-byte pages and the 40-byte
// page header of a database file, a stand-in for the disk table that owns the pages, and a small
// table layout.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/disk/disk_record_page_owner.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/page_header.h"
#include "engine/storage/system_session.h"
#include "engine/table/field_manager.h"
#include "platform/rtl/byte_order.h"

namespace qvx::testing {

inline constexpr int32_t kSession = 0;
using qvx::kSystemSession;

class TestTableOwner : public TQVXDiskRecordPageOwner {
 public:
  TestTableOwner(TQVXInMemoryPageManager& pages, int32_t object_id) : pages_(pages), object_id_(object_id) {}
  int32_t ObjectID() const override { return object_id_; }
  bool TrustsEveryPage() const override { return false; }
  bool IsPageUsed(int32_t page_no) override { return pages_.IsAllocated(page_no); }

 private:
  TQVXInMemoryPageManager& pages_;
  int32_t object_id_;
};

// Id (Integer) and Name (String of 20): records that tell themselves apart by Id.
inline void AddCrewFields(TQVXBaseFieldManager& fields) {
  TQVXFieldDef* id = fields.FieldDefs().AddFieldDef();
  id->SetName("Id");
  id->SetFieldType(qftInteger, 0);
  TQVXFieldDef* name = fields.FieldDefs().AddFieldDef();
  name->SetName("Name");
  name->SetFieldType(qftString, 20);
  fields.CalcRecordLayout();
}

inline void SetId(const TQVXBaseFieldManager& fields, uint8_t* buffer, int32_t id) {
  rtl::StoreLEInt32(buffer + fields.FieldDefs().GetFieldDef(0)->BufferOffset(), id);
}
inline int32_t GetId(const TQVXBaseFieldManager& fields, const uint8_t* buffer) {
  return rtl::LoadLEInt32(buffer + fields.FieldDefs().GetFieldDef(0)->BufferOffset());
}

}  // namespace qvx::testing
