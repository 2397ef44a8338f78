#include "engine/storage/disk_table_pages_cache.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

constexpr int32_t kSession = 3;
constexpr int32_t kTable = 117;

TEST(DiskTablePagesCacheTest, StampHoldsWhileALockIsHeldAndOnlyForTheTablePushedLast) {
  TQVXDiskTablePagesCacheManager cache;
  int32_t table = 0;
  int32_t stamp = 0;
  EXPECT_FALSE(cache.GetCurrentTableStamp(kSession, table, stamp)) << "no table in use";

  cache.PushCurrentTable(kSession, kTable);
  // Read without a lock (opening a table, a post inside a transaction): another process may
  // commit before the next lock, so such a stamp is not kept.
  cache.SetTableStamp(kSession, kTable, 39);
  EXPECT_FALSE(cache.IsTableStampSet(kSession, kTable)) << "no lock";
  EXPECT_FALSE(cache.GetCurrentTableStamp(kSession, table, stamp));

  cache.AddReadLock(kSession, kTable);
  cache.AddReadLock(kSession, kTable);
  cache.SetTableStamp(kSession, kTable, 40);
  cache.SetTableStamp(kSession, kTable, 41);  // not overwritten
  EXPECT_TRUE(cache.GetCurrentTableStamp(kSession, table, stamp));
  EXPECT_EQ(stamp, 40);
  cache.RemoveReadLock(kSession, kTable);
  EXPECT_TRUE(cache.IsTableStampSet(kSession, kTable));
  cache.RemoveReadLock(kSession, kTable);
  EXPECT_FALSE(cache.IsTableStampSet(kSession, kTable));
  cache.RemoveWriteLock(kSession, kTable);  // nothing to remove: stays at 0

  cache.AddWriteLock(kSession, kTable);
  cache.SetTableStamp(kSession, kTable, 42);
  EXPECT_TRUE(cache.GetCurrentTableStamp(kSession, table, stamp));
  EXPECT_EQ(table, kTable);
  EXPECT_EQ(stamp, 42);

  // Another table pushed on top takes over; popping it brings the first back.
  cache.PushCurrentTable(kSession, 9);
  EXPECT_FALSE(cache.GetCurrentTableStamp(kSession, table, stamp));
  EXPECT_EQ(table, 9);
  EXPECT_TRUE(cache.GetTableStamp(kSession, kTable, stamp)) << "each table keeps its own stamp";
  EXPECT_EQ(stamp, 42);
  EXPECT_FALSE(cache.GetTableStamp(kSession, 9, stamp));
  cache.PopCurrentTable(kSession, 9);
  EXPECT_TRUE(cache.GetCurrentTableStamp(kSession, table, stamp));

  // Sessions are separate; the system session -2 has its own entry.
  EXPECT_FALSE(cache.GetCurrentTableStamp(-2, table, stamp));
  EXPECT_FALSE(cache.IsTableStampSet(0, kTable));
}

}  // namespace
}  // namespace qvx
