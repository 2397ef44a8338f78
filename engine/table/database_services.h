#pragma once
// TQVXDatabaseServices: what a table data object asks of the database that owns it: the
// database lock, new object ids and giving up its place in the table list. The database data
// implements it.

#include <cstdint>
#include <memory>

namespace qvx {

class TQVXTableData;

class TQVXDatabaseServices {
 public:
  virtual ~TQVXDatabaseServices() = default;

  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual int32_t GetNextObjectID() = 0;
  // count new ids in a row (count > 0); the first of them is returned.
  virtual int32_t GetNextObjectIDs(int32_t count) = 0;
  // The list hands ownership of the table back; destroying the result frees the table.
  virtual std::unique_ptr<TQVXTableData> DetachTable(TQVXTableData& table) = 0;
};

}  // namespace qvx
