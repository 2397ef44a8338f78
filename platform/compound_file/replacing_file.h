#pragma once
// Writing a file so that it replaces an existing one only when complete: the bytes go into a new
// file in the target's folder (a rename never crosses file systems), which is flushed to the
// device and then renamed over the target. A failure removes the new file and leaves the old
// one as it was.

#include <functional>
#include <string>

#include "platform/rtl/stream.h"

namespace compound_file {

// Calls write with a stream on the new file, then puts the file in place. Raises EOSError or
// EFCreateError for failures of the system, and passes on whatever write raises.
void WriteReplacingFile(const std::string& path, const std::function<void(rtl::TStream&)>& write);

}  // namespace compound_file
