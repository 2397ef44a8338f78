#pragma once
// The logs of table copies, imports, restructures and repairs are shown to the user as one
// text whose lines end the way the dialogs expect.

namespace qvx {

inline constexpr const char* kCopyLogLineBreak = "\r\n";
// The parts of a copy's log lines that a repair counts: a field whose value could not be read
// and went over as null, and a row the destination refused.
inline constexpr const char* kCopiedAsNullText = " was copied with Null value due to error: ";
inline constexpr const char* kNotImportedText = " was not imported due to error: ";

}  // namespace qvx
