#pragma once
// TFileStream: a stream over a file named by its path, for writers that produce a plain file
// through the stream interface. Open failures raise EFCreateError / EFOpenError with the system's
// reason; transfer failures raise EOSError.

#include <cstdint>
#include <string>

#include "platform/rtl/file.h"
#include "platform/rtl/handle_stream.h"

namespace rtl {

class TFileStream : public THandleStream {
 public:
  // mode as TFile::Open takes it; fmCreate creates the file or empties an existing one.
  TFileStream(const std::string& path, uint16_t mode);
  // Takes over a file that is already open (for instance a temporary one).
  explicit TFileStream(TFile file);
};

}  // namespace rtl
