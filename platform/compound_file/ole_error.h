#pragma once
// EOleSysError: the failure of a structured-storage call, carrying the storage result code that
// the compound-document formats name (STG_E_...), so callers can tell the causes apart.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/rtl/exception.h"

namespace compound_file {

// Result codes of the structured-storage calls, as the published format names them.
inline constexpr uint32_t STG_E_WRITEFAULT = 0x8003001D;
inline constexpr uint32_t STG_E_FILEALREADYEXISTS = 0x80030050;
inline constexpr uint32_t STG_E_INVALIDNAME = 0x800300FC;
inline constexpr uint32_t STG_E_DOCFILETOOLARGE = 0x80030111;

class EOleSysError : public rtl::Exception {
 public:
  EOleSysError(std::string message, uint32_t error_code)
      : rtl::Exception(std::move(message)), error_code_(error_code) {}
  uint32_t ErrorCode() const noexcept { return error_code_; }

 private:
  uint32_t error_code_;
};

}  // namespace compound_file
