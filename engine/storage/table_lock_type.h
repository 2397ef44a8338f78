#pragma once
// The kinds of table locks and which of them sessions may hold on one table at the same time.

#include <cstdint>

namespace qvx {

enum TQVXTableLockType : uint8_t {
  ltOpen = 0,              // a table open in shared mode
  ltRead = 1,              // reading the table
  ltEdit = 2,              // editing records outside a transaction
  ltTransactionWrite = 3,  // changing records inside a transaction; raised to ltWrite at commit
  ltWrite = 4,             // writing outside a transaction, and at commit
  ltRecord = 5,            // the record lock: one per session and table
  ltExclusive = 6,         // a table open exclusively
};

inline constexpr int32_t kTableLockTypeCount = 7;

// Whether a session may obtain `requested` while another session holds `held`.
constexpr bool LocksCompatible(TQVXTableLockType held, TQVXTableLockType requested) {
  constexpr bool kTable[kTableLockTypeCount][kTableLockTypeCount] = {
      {1, 1, 1, 1, 1, 1, 0},  // ltOpen
      {1, 1, 1, 1, 0, 1, 0},  // ltRead
      {1, 1, 1, 0, 1, 1, 0},  // ltEdit
      {1, 1, 0, 0, 0, 1, 0},  // ltTransactionWrite
      {1, 0, 1, 0, 0, 1, 0},  // ltWrite
      {1, 1, 1, 1, 1, 1, 0},  // ltRecord
      {0, 0, 0, 0, 0, 0, 0},  // ltExclusive
  };
  return kTable[held][requested];
}

// A covers B when every kind compatible with A is compatible with B as well: holding A then
// keeps out everything that B would keep out.
constexpr bool LockCovers(TQVXTableLockType a, TQVXTableLockType b) {
  for (int32_t i = 0; i < kTableLockTypeCount; ++i) {
    const auto kind = static_cast<TQVXTableLockType>(i);
    if (LocksCompatible(a, kind) && !LocksCompatible(b, kind)) return false;
  }
  return true;
}

}  // namespace qvx
