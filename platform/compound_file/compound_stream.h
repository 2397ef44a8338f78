#pragma once
// TCompoundStream: one stream of a compound document being built. Its bytes live in memory
// until the document is saved, so that the writer can seek back and patch what it wrote. The
// published format stores a stream's size in 32 bits: a stream never reaches 4 GiB.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/memory_stream.h"

namespace compound_file {

inline constexpr int64_t kMaxStreamSize = int64_t{0xFFFFFFFF};

class TCompoundStream : public rtl::TMemoryStream {
 public:
  explicit TCompoundStream(std::u16string_view name) : rtl::TMemoryStream(kMaxStreamSize), name_(name) {}

  // Both raise EOleSysError(STG_E_DOCFILETOOLARGE) for a stream that would reach 4 GiB.
  int32_t Write(const void* buffer, int32_t count) override;
  void SetSize(int64_t new_size) override;

  const std::u16string& Name() const { return name_; }

 private:
  std::u16string name_;
};

}  // namespace compound_file
