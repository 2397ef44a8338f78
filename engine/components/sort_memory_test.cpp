// The sort memory a database keeps between its queries: what a sort leaves for the next is
// emptied and bounded, however large the sort was.

#include "engine/components/sort_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "engine/components/result_table_keeper.h"
#include "engine/memory/memory_database_data.h"
#include "engine/memory/memory_table_data.h"
#include "engine/table/engine_options.h"

namespace qvx {
namespace {

TEST(SortMemoryTest, WhatALargeSortLeavesIsEmptiedAndBounded) {
  const size_t kept_bytes = TQVXEngineOptions().KeptSortBytes;
  TQVXResultTableKeeper keeper;
  std::unique_ptr<TQVXSortMemory> memory = keeper.TakeSortMemory();
  // A sort of twice what is kept: its blocks and arrays.
  const size_t blocks = 2 * kept_bytes / TQVXSortMemory::kBlockBytes;
  for (size_t i = 0; i < blocks; ++i) std::memset(memory->Block(i), 0x5A, TQVXSortMemory::kBlockBytes);
  memory->Keys.resize(kept_bytes / 2);
  memory->Order.resize(1000);
  memory->Ranks.resize(1000);
  memory->Rows.resize(1000);
  EXPECT_GT(memory->Bytes(), 2 * kept_bytes);
  uint8_t* const first_block = memory->Block(0);

  keeper.KeepSortMemory(std::move(memory));
  EXPECT_GT(keeper.SortMemoryBytes(), 0u);
  EXPECT_LE(keeper.SortMemoryBytes(), kept_bytes);

  memory = keeper.TakeSortMemory();
  EXPECT_EQ(keeper.SortMemoryBytes(), 0u) << "the memory is the sort's while it runs";
  EXPECT_TRUE(memory->Keys.empty());
  EXPECT_TRUE(memory->Order.empty());
  EXPECT_TRUE(memory->Ranks.empty());
  EXPECT_TRUE(memory->Rows.empty());
  EXPECT_EQ(memory->Block(0), first_block) << "the next sort works in the blocks kept";

  // A sort that starts while another has the memory works in memory of its own.
  std::unique_ptr<TQVXSortMemory> inner = keeper.TakeSortMemory();
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner.get(), memory.get());
  EXPECT_EQ(inner->Bytes(), 0u);
  keeper.KeepSortMemory(std::move(inner));
  keeper.KeepSortMemory(std::move(memory));
  EXPECT_GT(keeper.SortMemoryBytes(), 0u);

  keeper.Clear();
  EXPECT_EQ(keeper.SortMemoryBytes(), 0u);
}

// The kept key is for the table it was made for and no other: not even for a table made later at
// the very address of that table, once it is gone.
TEST(SortMemoryTest, TheKeptKeyIsNotForANewTableAtTheAddressOfAGoneOne) {
  TQVXMemoryDatabaseData database;
  alignas(TQVXMemoryTableData) unsigned char place[sizeof(TQVXMemoryTableData)];
  TQVXSortMemory memory;
  auto* first = new (place) TQVXMemoryTableData(database);
  memory.KeyTable = first->Identity();
  EXPECT_TRUE(memory.KeyIsFor(*first));
  first->~TQVXMemoryTableData();
  auto* second = new (place) TQVXMemoryTableData(database);
  EXPECT_FALSE(memory.KeyIsFor(*second));
  second->~TQVXMemoryTableData();
}

}  // namespace
}  // namespace qvx
