#pragma once
// The logs of table copies, imports, restructures and repairs are shown to the user as one
// text whose lines end the way the dialogs expect.

#include <cstdint>
#include <string>

namespace qvx {

inline constexpr const char* kCopyLogLineBreak = "\r\n";
// The parts of a copy's log lines that a repair counts: a field whose value could not be read
// and went over as null, and a row the destination refused.
inline constexpr const char* kCopiedAsNullText = " was copied with Null value due to error: ";
inline constexpr const char* kNotImportedText = " was not imported due to error: ";

// The log line of a field of row rec_no (1-based) that went over as null.
inline std::string CopiedAsNullLine(const std::string& table_name, int64_t rec_no,
                                    const std::string& field_name, const std::string& message) {
  return "Error copying table \"" + table_name + "\". Record #" + std::to_string(rec_no) + ", field '" +
         field_name + "'" + kCopiedAsNullText + message + kCopyLogLineBreak;
}

// The log lines of a row that the destination refused; an empty line follows.
inline std::string NotImportedLine(const std::string& table_name, int64_t rec_no,
                                   const std::string& message) {
  return "Error copying table \"" + table_name + "\". Record #" + std::to_string(rec_no) + kNotImportedText +
         message + kCopyLogLineBreak + kCopyLogLineBreak;
}

}  // namespace qvx
