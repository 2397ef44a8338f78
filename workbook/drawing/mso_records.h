#pragma once
// TMSORecords: OfficeArt records kept as they were read, each its 8-byte header followed, unless
// it is a container, by its body; written back unchanged.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace workbook {

class TMSORecords {
 public:
  struct TRecord {
    std::array<uint8_t, 8> header{};
    std::vector<uint8_t> body;
  };

  void Add(std::span<const uint8_t, 8> header, std::span<const uint8_t> body);
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  const TRecord& Items(int32_t index) const { return records_.at(static_cast<size_t>(index)); }
  void AssignTo(TMSORecords& dest) const { dest.records_ = records_; }
  // 8 per record plus each body.
  int64_t DataSize() const;
  void WriteToBuffer(std::vector<uint8_t>& out) const;
  void Clear() { records_.clear(); }

 private:
  std::vector<TRecord> records_;
};

}  // namespace workbook
