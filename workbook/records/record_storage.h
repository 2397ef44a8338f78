#pragma once
// TBaseRecordStorage: a list of raw BIFF records {id, body} kept in memory: the record templates
// of the workbook globals and of each sheet, drawing records and the stored selections of a pane.

#include <cstdint>
#include <memory>
#include <vector>

namespace workbook {

class TRecordWriter;

struct TRawRecord {
  uint16_t id = 0;
  std::vector<uint8_t> body;

  uint16_t Length() const { return static_cast<uint16_t>(body.size()); }
};

class TBaseRecordStorage {
 public:
  virtual ~TBaseRecordStorage() = default;

  // Appends a record with length bytes copied from data (zeros when data is null).
  TRawRecord& AddRecord(uint16_t id, uint16_t length, const void* data);
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  TRawRecord& Items(int32_t index);
  const TRawRecord& Items(int32_t index) const;
  // Writes the record as it is stored.
  void WriteRecord(int32_t index, TRecordWriter& writer) const;
  void WriteRecords(TRecordWriter& writer) const;
  // Sum over the records of length + 4.
  int64_t GetTotalSize() const;
  void CopyTo(TBaseRecordStorage& other) const;
  virtual void Clear() { records_.clear(); }

 protected:
  std::vector<std::unique_ptr<TRawRecord>>& Records() { return records_; }
  const std::vector<std::unique_ptr<TRawRecord>>& Records() const { return records_; }

 private:
  std::vector<std::unique_ptr<TRawRecord>> records_;
};

}  // namespace workbook
