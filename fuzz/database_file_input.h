#pragma once
// The input of the database_file target, shared with the program that makes its seeds: one
// options byte, then the bytes of the database file.

#include <cstdint>

#include "engine/storage/disk_page_manager.h"

namespace korvex_fuzz {

inline constexpr char kDatabasePath[] = "/data/fuzzed.qvx";
// Bit 0 of the options byte: the file is opened with this password (else with none).
inline constexpr uint8_t kUsePassword = 0x01;
// Bit 1: the file is opened for several processes, as a shared database is.
inline constexpr uint8_t kMultiUser = 0x02;

inline qvx::TQVXPassword FuzzPassword(uint8_t options) {
  if ((options & kUsePassword) == 0) return {};
  return {"Piston crown", 7};
}

}  // namespace korvex_fuzz
