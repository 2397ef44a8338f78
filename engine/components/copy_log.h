#pragma once
// The logs of table copies, imports, restructures and repairs are shown to the user as one
// text whose lines end the way the dialogs expect.

namespace qvx {

inline constexpr const char* kCopyLogLineBreak = "\r\n";

}  // namespace qvx
