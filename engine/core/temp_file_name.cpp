/*
 * Passes the run-time layer's temporary file maker through under an engine name.
 */
#include "engine/core/temp_file_name.h"

#include "platform/rtl/temp_file.h"

namespace qvx {

std::string MakeTempFileName() {
  return rtl::MakeTempFileName();
}

}  // namespace qvx
