#include "engine/storage/disk_table_pages_cache.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

constexpr int32_t kCacheSession = 3;
constexpr int32_t kCacheTable = 117;

TEST(DiskTablePagesCacheTest, StampHoldsWhileALockIsHeldAndOnlyForTheTablePushedLast) {
  TQVXDiskTablePagesCacheManager cache;
  int32_t table = 0;
  int32_t stamp = 0;
  EXPECT_FALSE(cache.GetCurrentTableStamp(kCacheSession, table, stamp)) << "no table in use";

  cache.PushCurrentTable(kCacheSession, kCacheTable);
  // Read without a lock (opening a table, a post inside a transaction): another process may
  // commit before the next lock, so such a stamp is not kept.
  cache.SetTableStamp(kCacheSession, kCacheTable, 39);
  EXPECT_FALSE(cache.IsTableStampSet(kCacheSession, kCacheTable)) << "no lock";
  EXPECT_FALSE(cache.GetCurrentTableStamp(kCacheSession, table, stamp));

  cache.AddReadLock(kCacheSession, kCacheTable);
  cache.AddReadLock(kCacheSession, kCacheTable);
  cache.SetTableStamp(kCacheSession, kCacheTable, 40);
  cache.SetTableStamp(kCacheSession, kCacheTable, 41);  // not overwritten
  EXPECT_TRUE(cache.GetCurrentTableStamp(kCacheSession, table, stamp));
  EXPECT_EQ(stamp, 40);
  cache.RemoveReadLock(kCacheSession, kCacheTable);
  EXPECT_TRUE(cache.IsTableStampSet(kCacheSession, kCacheTable));
  cache.RemoveReadLock(kCacheSession, kCacheTable);
  EXPECT_FALSE(cache.IsTableStampSet(kCacheSession, kCacheTable));
  cache.RemoveWriteLock(kCacheSession, kCacheTable);  // nothing to remove: stays at 0

  cache.AddWriteLock(kCacheSession, kCacheTable);
  cache.SetTableStamp(kCacheSession, kCacheTable, 42);
  EXPECT_TRUE(cache.GetCurrentTableStamp(kCacheSession, table, stamp));
  EXPECT_EQ(table, kCacheTable);
  EXPECT_EQ(stamp, 42);

  // Another table pushed on top takes over; popping it brings the first back.
  cache.PushCurrentTable(kCacheSession, 9);
  EXPECT_FALSE(cache.GetCurrentTableStamp(kCacheSession, table, stamp));
  EXPECT_EQ(table, 9);
  EXPECT_TRUE(cache.GetTableStamp(kCacheSession, kCacheTable, stamp)) << "each table keeps its own stamp";
  EXPECT_EQ(stamp, 42);
  EXPECT_FALSE(cache.GetTableStamp(kCacheSession, 9, stamp));
  cache.PopCurrentTable(kCacheSession, 9);
  EXPECT_TRUE(cache.GetCurrentTableStamp(kCacheSession, table, stamp));

  // Sessions are separate; the system session -2 has its own entry.
  EXPECT_FALSE(cache.GetCurrentTableStamp(-2, table, stamp));
  EXPECT_FALSE(cache.IsTableStampSet(0, kCacheTable));
}

}  // namespace
}  // namespace qvx
