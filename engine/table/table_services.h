#pragma once
// TQVXTableServices: what the parts of a table (its managers, its indexes and the record
// bitmaps of its cursors) ask of the table data that owns them. The table data implements it;
// the parts know only this interface, so none of them depends on the table data's own unit.

#include <cstdint>
#include <string>

#include "engine/btree/key_path.h"
#include "engine/storage/record_id.h"

namespace qvx {

class TQVXBaseFieldManager;
class TQVXBaseIndexManager;
class TQVXBaseRecordManager;

class TQVXTableServices {
 public:
  virtual ~TQVXTableServices() = default;

  virtual const std::string& TableName() const = 0;
  virtual int32_t GetNextObjectID() = 0;
  virtual int32_t GetRecordBufferSize() const = 0;
  virtual TQVXBaseFieldManager* FieldManager() const = 0;
  virtual TQVXBaseIndexManager* IndexManager() const = 0;
  virtual TQVXBaseRecordManager* RecordManager() const = 0;
  // Whether index_id refuses the new key (insert) or the change of key (update).
  virtual bool IsDuplicateKey(int32_t session_id, int32_t index_id, const uint8_t* new_buffer,
                              const uint8_t* old_buffer, bool is_insert, const TQVXRecordID& record_id) = 0;
  // Record numbers and key-path positions: the bit numbers of record bitmaps.
  virtual int64_t RecordIDToRecordNo(const TQVXRecordID& record_id) const = 0;
  virtual void RecordNoToRecordID(TQVXRecordID& record_id, int64_t record_no) const = 0;
  virtual int64_t GetKeyPathPosition(int32_t index_id, const TQVXKeyPath& key_path) = 0;
  virtual void SetKeyPathPosition(int32_t index_id, TQVXKeyPath& key_path, int64_t position) = 0;
};

}  // namespace qvx
