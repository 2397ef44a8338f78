#pragma once
// TQVXDiskRecordPageOwner: what the record and BLOB managers of a disk table need to know about
// the table and its database file to tell the table's pages from others. The disk table data
// implements it; tests give a small stand-in.

#include <cstdint>

namespace qvx {

class TQVXDiskRecordPageOwner {
 public:
  virtual ~TQVXDiskRecordPageOwner() = default;
  // The table's ObjectID, written into the owner field of every record page it adds.
  virtual int32_t ObjectID() const = 0;
  // True while the file's pages cannot carry owner marks: a whole database is being copied into
  // this file, or the file predates the marks (format version below 2.99).
  virtual bool TrustsEveryPage() const = 0;
  // Whether the file's free-space maps list the page as used.
  virtual bool IsPageUsed(int32_t page_no) = 0;
};

}  // namespace qvx
