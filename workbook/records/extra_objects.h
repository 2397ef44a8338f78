#pragma once
// TExtraObjects: streams kept from elsewhere that a new compound document receives beside the
// workbook stream. Nothing in the system fills the list today, so every write sees it empty;
// the record stream still honours it.

#include <cstdint>
#include <string>
#include <vector>

namespace compound_file {
class TCompoundDocument;
}

namespace workbook {

class TExtraObjects {
 public:
  struct KeptStream {
    std::u16string name;
    std::vector<uint8_t> bytes;
  };

  void AddStream(std::u16string name, std::vector<uint8_t> bytes);
  void Clear() { streams_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(streams_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  const KeptStream& Items(int32_t index) const;

  // Creates every kept stream in the document and writes its bytes (EOleSysError on a bad or
  // taken name).
  void WriteStreams(compound_file::TCompoundDocument& document) const;

 private:
  std::vector<KeptStream> streams_;
};

}  // namespace workbook
