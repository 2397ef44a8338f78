#pragma once
// EXLSError: the error class of the workbook writer. Every failure of a workbook operation or a
// write reaches the caller as an exception of this class or of the platform layer; the workbook
// library never shows a message itself.

#include "platform/rtl/exception.h"

namespace workbook {

class EXLSError : public rtl::Exception {
  using rtl::Exception::Exception;
};

}  // namespace workbook
