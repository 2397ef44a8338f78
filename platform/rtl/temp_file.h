#pragma once
// Temporary files: made with mkstemp in $TMPDIR (else /tmp), names beginning with "QVX".

#include <string>

#include "platform/rtl/file.h"

namespace rtl {

// $TMPDIR when set and non-empty, else "/tmp"; without a trailing slash.
std::string TempDirectory();

// Creates a unique temporary file and returns it open for reading and writing, already
// unlinked: it disappears when the handle is closed or the process ends. Raises EOSError.
TFile CreateTempFile();

// Creates a unique empty temporary file and returns its name; the caller deletes it.
// Raises EOSError.
std::string MakeTempFileName();

}  // namespace rtl
