#pragma once
// MakeTempFileName: a new, empty file with the prefix "QVX" in the user's temporary folder
// ($TMPDIR, else /tmp); returns its full name.

#include <string>

namespace qvx {

std::string MakeTempFileName();

}  // namespace qvx
