#include "engine/disk/disk_record_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/disk/small_record_page.h"
#include "engine/disk/testing/disk_test_support.h"
#include "engine/storage/held_page.h"
#include "engine/table/record_page_hold.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;
using testing::kSession;
using testing::kSystemSession;

class DiskRecordManagerTest : public ::testing::Test {
 protected:
  DiskRecordManagerTest() {
    testing::AddCrewFields(fields_);
    records_ = MakeManager(owner_);
    buffer_.assign(static_cast<size_t>(fields_.FieldDefs().GetRecordBufferSize()), 0);
  }

  std::unique_ptr<TQVXDiskRecordManager> MakeManager(testing::TestTableOwner& owner) {
    auto records = std::make_unique<TQVXDiskRecordManager>(pages_, owner, fields_);
    records->Init(fields_.FieldDefs().GetRecordBufferSize(), fields_.FieldDefs().GetStoredRecordSize(),
                  fields_.FieldDefs().GetCount());
    records->CreateRecordPageIndex();
    pages_.ApplySessionPages(kSystemSession);
    return records;
  }

  TQVXRecordID Insert(int32_t id, TQVXDiskRecordManager* records = nullptr) {
    testing::SetId(fields_, buffer_.data(), id);
    TQVXRecordID record_id;
    EXPECT_TRUE(
        (records != nullptr ? records : records_.get())->InsertRecord(kSession, buffer_.data(), record_id));
    return record_id;
  }

  TQVXFetchRequest Fetch(TQVXGetMode mode, TQVXRecordID at, bool bof = false, bool eof = false) {
    TQVXFetchRequest request;
    request.Mode = mode;
    request.RecordID = at;
    request.Buffer = buffer_.data();
    request.BOF = bof ? 1 : 0;
    request.EOF_ = eof ? 1 : 0;
    if (holding_) {
      records_->FetchHolding(kSession, request, hold_);
    } else {
      records_->FetchRecord(kSession, request);
    }
    return request;
  }

  // Ids in physical order, walked forward from BOF and checked against the backward walk.
  std::vector<int32_t> WalkIds() {
    std::vector<int32_t> forward;
    for (TQVXFetchRequest r = Fetch(gmNext, {}, true); r.Result == frOK; r = Fetch(gmNext, r.RecordID)) {
      forward.push_back(testing::GetId(fields_, buffer_.data()));
    }
    std::vector<int32_t> backward;
    for (TQVXFetchRequest r = Fetch(gmPrior, {}, false, true); r.Result == frOK;
         r = Fetch(gmPrior, r.RecordID)) {
      backward.insert(backward.begin(), testing::GetId(fields_, buffer_.data()));
    }
    EXPECT_EQ(forward, backward);
    return forward;
  }

  TQVXInMemoryPageManager pages_{4096, page_header::kSize};
  testing::TestTableOwner owner_{pages_, 7};
  TQVXBaseFieldManager fields_{nullptr};
  std::unique_ptr<TQVXDiskRecordManager> records_;
  std::vector<uint8_t> buffer_;
  // Whether Fetch reads as a walk within one call does, with one hold kept from fetch to fetch.
  bool holding_ = false;
  TQVXRecordPageHold hold_;
};

TEST(SmallRecordPageLayout, RecordsPerPageLeaveRoomForTheBitmap) {
  EXPECT_EQ(TQVXSmallRecordPage::RecordsPerPageFor(4056, 100), 40);
  EXPECT_EQ(TQVXSmallRecordPage::BitmapSizeFor(40), 5);
  EXPECT_EQ(TQVXSmallRecordPage::RecordsPerPageFor(4056, 4054), 1);
  EXPECT_EQ(TQVXSmallRecordPage::RecordsPerPageFor(4056, 4055), 0);
  // N = Trunc((D - 1) / (S + 1/8)) keeps B + N S within D for every record size.
  for (int32_t size = 1; size < 4056; ++size) {
    const int32_t n = TQVXSmallRecordPage::RecordsPerPageFor(4056, size);
    ASSERT_LE(TQVXSmallRecordPage::BitmapSizeFor(n) + n * size, 4056) << size;
    ASSERT_GT(TQVXSmallRecordPage::BitmapSizeFor(n + 1) + (n + 1) * size, 4055) << size;
  }
}

// The first free slot, wherever it lies against the bitmap's bytes and words; bits past the
// last slot (a damaged page) are no room.
TEST_F(DiskRecordManagerTest, APageFindsItsFirstFreeSlot) {
  constexpr int32_t kSlots = 197;  // 25 bitmap bytes: three whole words, a tail and 3 spare bits
  TQVXPage* raw = pages_.AddPage(kSession, ptTableRecord);
  THeldPage held(pages_, raw);
  TQVXSmallRecordPage page(*raw, 8, kSlots);
  uint8_t* bitmap = raw->GetData();
  for (const int32_t free_slot : {0, 7, 8, 63, 64, 65, 127, 128, 191, 192, 196}) {
    SCOPED_TRACE(free_slot);
    std::fill(bitmap, bitmap + page.BitmapSize(), uint8_t{0xFF});
    bitmap[free_slot / 8] &= static_cast<uint8_t>(~(1u << (free_slot % 8)));
    int32_t slot = -1;
    ASSERT_TRUE(page.FindFreeSlot(slot));
    EXPECT_EQ(slot, free_slot);
    TQVXRecordID id;
    page.TakeFoundSlot(slot, id);
    EXPECT_EQ(id.Slot, free_slot);
    EXPECT_TRUE(page.IsSlotUsed(free_slot));
    EXPECT_FALSE(page.FindFreeSlot(slot));
  }
  // Only bits past the last slot clear: the page is full.
  std::fill(bitmap, bitmap + page.BitmapSize(), uint8_t{0xFF});
  bitmap[page.BitmapSize() - 1] = 0x1F;
  int32_t slot = -1;
  EXPECT_FALSE(page.FindFreeSlot(slot));
  EXPECT_FALSE(page.FindFreeSlot(slot, 190));

  // From a slot on: the first free one at or after it, over every start against a bitmap with a
  // few free slots, whatever lies before the start.
  std::fill(bitmap, bitmap + page.BitmapSize(), uint8_t{0xFF});
  const std::vector<int32_t> free_slots = {3, 8, 9, 70, 130, 196};
  for (const int32_t free_slot : free_slots)
    bitmap[free_slot / 8] &= static_cast<uint8_t>(~(1u << (free_slot % 8)));
  for (int32_t from = 0; from <= kSlots + 8; ++from) {
    SCOPED_TRACE(from);
    const auto next = std::lower_bound(free_slots.begin(), free_slots.end(), from);
    slot = -1;
    ASSERT_EQ(page.FindFreeSlot(slot, from), next != free_slots.end());
    if (next != free_slots.end()) {
      EXPECT_EQ(slot, *next);
    }
  }
}

TEST_F(DiskRecordManagerTest, InitSizesThePagesAndRefusesOversizeRecords) {
  TQVXDiskRecordManager records(pages_, owner_, fields_);
  records.Init(120, 100, 2);
  EXPECT_EQ(records.RecordsPerPage(), 40);
  EXPECT_EQ(records.RecordPageIndex().RecordsPerPage(), 40);
  EXPECT_EQ(records.RecordSize(), 120);
  EXPECT_EQ(EngineErrorOf([&] { records.Init(4100, 4056, 2); }).NativeError(), 20174);
}

TEST_F(DiskRecordManagerTest, RecordsComeBackInPhysicalOrderAcrossPages) {
  const int32_t count = records_->RecordsPerPage() * 3 + 5;
  for (int32_t id = 1; id <= count; ++id) Insert(id);
  EXPECT_EQ(records_->RecordCount(), count);
  EXPECT_EQ(records_->ChangeStamp(), count);
  pages_.ApplySessionPages(kSession);

  std::vector<int32_t> expected;
  for (int32_t id = 1; id <= count; ++id) expected.push_back(id);
  EXPECT_EQ(WalkIds(), expected);
  records_->CheckRecordCount(kSession);
}

TEST_F(DiskRecordManagerTest, RecNoRoundTrips) {
  const int32_t count = records_->RecordsPerPage() * 2 + 3;
  std::vector<TQVXRecordID> ids;
  for (int32_t id = 1; id <= count; ++id) ids.push_back(Insert(id));
  // Holes in the first page shift the numbers of everything after them.
  for (int32_t i = 0; i < 5; ++i)
    ASSERT_TRUE(records_->DeleteRecord(kSession, ids[static_cast<size_t>(i * 3)]));
  int64_t rec_no = 0;
  for (int64_t expected = 1; expected <= records_->RecordCount(); ++expected) {
    TQVXRecordID record_id;
    records_->RecNoToRecordID(kSession, record_id, expected);
    records_->RecordIDToRecNo(kSession, record_id, rec_no);
    ASSERT_EQ(rec_no, expected);
  }
  records_->RecordIDToRecNo(kSession, ids.back(), rec_no);
  EXPECT_EQ(rec_no, records_->RecordCount());
}

TEST_F(DiskRecordManagerTest, FetchResultsOnAnEmptyTable) {
  for (bool holding : {false, true}) {
    holding_ = holding;
    for (TQVXGetMode mode : {gmCurrent, gmNext, gmPrior}) {
      for (auto [bof, eof] : {std::pair{true, false}, {false, true}, {false, false}}) {
        EXPECT_EQ(Fetch(mode, {1, 0}, bof, eof).Result, frEmptyTable) << int(mode) << bof << eof << holding;
      }
    }
  }
}

TEST_F(DiskRecordManagerTest, FetchResultsAtTheEnds) {
  const TQVXRecordID first = Insert(1);
  Insert(2);
  const TQVXRecordID last = Insert(3);
  struct Case {
    TQVXGetMode mode;
    bool bof, eof;
    TQVXRecordID at;
    TQVXFetchResult result;
    int32_t id;  // of the record read, for frOK
  };
  const Case cases[] = {
      {gmCurrent, true, false, first, frRecordDeleted, 0},
      {gmPrior, true, false, first, frNoRecord, 0},
      {gmNext, true, false, last, frOK, 1},
      {gmCurrent, false, true, last, frRecordDeleted, 0},
      {gmNext, false, true, last, frEmptyTable, 0},
      {gmPrior, false, true, first, frOK, 3},
      {gmCurrent, false, false, last, frOK, 3},
      {gmNext, false, false, last, frEmptyTable, 0},
      {gmPrior, false, false, first, frNoRecord, 0},
  };
  // A walk that holds its page is told the same, the hold passed from case to case.
  for (bool holding : {false, true}) {
    holding_ = holding;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << int(c.mode) << c.bof << c.eof << holding);
      const TQVXFetchRequest r = Fetch(c.mode, c.at, c.bof, c.eof);
      EXPECT_EQ(r.Result, c.result);
      if (c.result == frOK) {
        EXPECT_EQ(testing::GetId(fields_, buffer_.data()), c.id);
        EXPECT_EQ(r.BOF + r.EOF_, 0);
      } else {
        EXPECT_EQ(r.BOF, c.bof ? 1 : 0);  // an end reached leaves the flags to the caller
        EXPECT_EQ(r.EOF_, c.eof ? 1 : 0);
      }
    }
  }
  TQVXRecordID deleted = first;
  ASSERT_TRUE(records_->DeleteRecord(kSession, deleted));
  for (bool holding : {true, false}) {
    holding_ = holding;
    EXPECT_EQ(Fetch(gmCurrent, first).Result, frRecordDeleted) << holding;
    // A slot number beyond the page is no record either, and changes nothing.
    EXPECT_EQ(Fetch(gmCurrent, {first.PageNo, 0x7FFF}).Result, frRecordDeleted) << holding;
  }
  EXPECT_FALSE(records_->UpdateRecord(kSession, buffer_.data(), {first.PageNo, 0x7FFF}));
  EXPECT_FALSE(records_->UpdateRecord(kSession, buffer_.data(), first));
  EXPECT_FALSE(records_->DeleteRecord(kSession, deleted));
  EXPECT_EQ(records_->RecordCount(), 2);
}

TEST_F(DiskRecordManagerTest, UpdateRewritesTheRecordInPlace) {
  const TQVXRecordID id = Insert(1);
  testing::SetId(fields_, buffer_.data(), 42);
  const int32_t stamp = records_->ChangeStamp();
  ASSERT_TRUE(records_->UpdateRecord(kSession, buffer_.data(), id));
  EXPECT_EQ(records_->ChangeStamp(), stamp + 1);
  EXPECT_EQ(WalkIds(), std::vector<int32_t>{42});
}

TEST_F(DiskRecordManagerTest, TheLastDeleteOnAPageFreesThePage) {
  const int32_t per_page = records_->RecordsPerPage();
  std::vector<TQVXRecordID> ids;
  for (int32_t id = 1; id <= per_page + 1; ++id) ids.push_back(Insert(id));
  pages_.ApplySessionPages(kSession);
  const int32_t lone_page = ids.back().PageNo;
  ASSERT_NE(lone_page, ids.front().PageNo);

  ASSERT_TRUE(records_->DeleteRecord(kSession, ids.back()));
  EXPECT_EQ(pages_.SessionRemovedPages(kSession), std::vector<int32_t>{lone_page});
  int32_t last_page = -1;
  ASSERT_TRUE(records_->RecordPageIndex().LastPage(kSession, last_page));
  EXPECT_EQ(last_page, ids.front().PageNo);
  pages_.ApplySessionPages(kSession);
  EXPECT_FALSE(pages_.IsAllocated(lone_page));

  // A slot freed on the full page is found again before any new page is taken.
  ASSERT_TRUE(records_->DeleteRecord(kSession, ids[3]));
  EXPECT_EQ(Insert(99).PageNo, ids.front().PageNo);
  records_->CheckRecordCount(kSession);
}

TEST_F(DiskRecordManagerTest, EmptyTableFreesEveryPageAndResetsTheStamp) {
  for (int32_t id = 1; id <= records_->RecordsPerPage() * 2; ++id) Insert(id);
  pages_.ApplySessionPages(kSession);
  const int32_t allocated = pages_.AllocatedCount();
  records_->EmptyTable(kSession);
  pages_.ApplySessionPages(kSession);
  EXPECT_EQ(pages_.AllocatedCount(), allocated - 2);
  EXPECT_EQ(records_->RecordCount(), 0);
  EXPECT_EQ(records_->ChangeStamp(), 0);
  EXPECT_TRUE(WalkIds().empty());
}

TEST_F(DiskRecordManagerTest, RebuildRecordPageIndexRestoresTheCounts) {
  testing::TestTableOwner other_owner(pages_, 8);
  auto other = MakeManager(other_owner);
  const int32_t count = records_->RecordsPerPage() * 2 + 7;
  for (int32_t id = 1; id <= count; ++id) {
    Insert(id);
    Insert(1000 + id, other.get());  // pages of another table, interleaved in the file
  }
  pages_.ApplySessionPages(kSession);
  const std::vector<int32_t> before = WalkIds();

  // Lose the state: a fresh manager knows neither the index nor the count.
  records_ = std::make_unique<TQVXDiskRecordManager>(pages_, owner_, fields_);
  records_->Init(fields_.FieldDefs().GetRecordBufferSize(), fields_.FieldDefs().GetStoredRecordSize(), 2);
  records_->RebuildRecordPageIndex(kSession);
  pages_.ApplySessionPages(kSession);
  EXPECT_EQ(records_->RecordCount(), count);
  records_->CheckRecordCount(kSession);
  EXPECT_EQ(WalkIds(), before);
}

class FailingPageManager : public TQVXInMemoryPageManager {
 public:
  using TQVXInMemoryPageManager::TQVXInMemoryPageManager;
  void AllocatePage(TQVXPage& page) override {
    if (full) throw EQVXException(10999, "Disk full");
    TQVXInMemoryPageManager::AllocatePage(page);
  }
  bool full = false;
};

TEST(DiskRecordManagerInsert, AFailureKeepsItsCauseAndTheCounters) {
  FailingPageManager pages(4096, page_header::kSize);
  testing::TestTableOwner owner(pages, 7);
  TQVXBaseFieldManager fields(nullptr);
  testing::AddCrewFields(fields);
  TQVXDiskRecordManager records(pages, owner, fields);
  records.Init(fields.FieldDefs().GetRecordBufferSize(), fields.FieldDefs().GetStoredRecordSize(), 2);
  records.CreateRecordPageIndex();
  pages.ApplySessionPages(kSystemSession);

  std::vector<uint8_t> buffer(static_cast<size_t>(fields.FieldDefs().GetRecordBufferSize()), 0);
  TQVXRecordID record_id;
  for (int32_t i = 0; i < records.RecordsPerPage(); ++i)
    ASSERT_TRUE(records.InsertRecord(kSession, buffer.data(), record_id));
  EXPECT_EQ(records.LastInsertError(), nullptr);
  pages.full = true;
  EXPECT_FALSE(records.InsertRecord(kSession, buffer.data(), record_id));
  ASSERT_NE(records.LastInsertError(), nullptr);
  EXPECT_EQ(EngineErrorOf([&] { std::rethrow_exception(records.LastInsertError()); }).NativeError(), 10999);
  EXPECT_EQ(records.RecordCount(), records.RecordsPerPage());
  EXPECT_EQ(records.ChangeStamp(), records.RecordsPerPage());
  records.CheckRecordCount(kSession);
  pages.full = false;
  EXPECT_TRUE(records.InsertRecord(kSession, buffer.data(), record_id));
  pages.ApplySessionPages(kSession);
}

TEST_F(DiskRecordManagerTest, APageThatLeftTheTableIsAnErrorNotAnEnd) {
  const TQVXRecordID first = Insert(1);
  Insert(2);
  pages_.ApplySessionPages(kSession);
  {
    // Another process freed the page and someone reused it.
    THeldPage page(pages_, pages_.GetPage(kSession, first.PageNo, ptTableRecord, false));
    page_header::SetOwnerTable(page->GetBuffer(), 99);
    page->SetDirty(true);
  }
  pages_.ApplySessionPages(kSession);
  for (bool holding : {false, true}) {
    holding_ = holding;
    EXPECT_EQ(EngineErrorOf([&] { Fetch(gmNext, first); }).NativeError(), 20340) << holding;
    EXPECT_EQ(EngineErrorOf([&] { Fetch(gmPrior, first); }).NativeError(), 20340) << holding;
    EXPECT_EQ(Fetch(gmCurrent, first).Result, frRecordDeleted) << holding;
  }
}

// The walk over stored records must visit what FetchRecord steps through, in its order, and stop
// with its error where it does: a page that left the table is read for its first record only.
TEST_F(DiskRecordManagerTest, EveryStoredRecordIsVisitedAsFetchRecordStepsThroughThem) {
  const int32_t per_page = records_->RecordsPerPage();
  std::vector<TQVXRecordID> ids;
  for (int32_t id = 1; id <= per_page * 3 + 5; ++id) ids.push_back(Insert(id));
  for (int32_t id = 3; id <= per_page * 3 + 5; id += 7)
    ASSERT_TRUE(records_->DeleteRecord(kSession, ids[id - 1]));
  pages_.ApplySessionPages(kSession);
  // Each record's id value, and where it lies.
  using TSeen = std::vector<std::pair<int32_t, std::pair<int32_t, int16_t>>>;
  const auto stepped = [&](TSeen& seen) {
    try {
      for (TQVXFetchRequest r = Fetch(gmNext, {}, true); r.Result == frOK; r = Fetch(gmNext, r.RecordID)) {
        seen.push_back({testing::GetId(fields_, buffer_.data()), {r.RecordID.PageNo, r.RecordID.Slot}});
      }
    } catch (const EQVXException& error) {
      return error.NativeError();
    }
    return 0;
  };
  const auto walked = [&](TSeen& seen) {
    try {
      records_->ForEachStoredRecord(kSession, [&](const uint8_t* stored, const TQVXRecordID& record_id) {
        std::vector<uint8_t> record(buffer_.size());
        fields_.StoredRecordToBuffer(stored, record.data());
        seen.push_back({testing::GetId(fields_, record.data()), {record_id.PageNo, record_id.Slot}});
        return true;
      });
    } catch (const EQVXException& error) {
      return error.NativeError();
    }
    return 0;
  };
  // The records decoded into rows, up to the one whose error stops the read.
  const auto decoded = [&](TSeen& seen) {
    const size_t row_size = buffer_.size();
    std::vector<uint8_t> rows;
    std::vector<TQVXRecordID> read;
    int32_t error = 0;
    try {
      EXPECT_TRUE(records_->ReadRows(kSession, std::numeric_limits<int64_t>::max(), row_size, rows, read));
    } catch (const EQVXException& raised) {
      error = raised.NativeError();
    }
    EXPECT_GE(rows.size(), read.size() * row_size);
    for (size_t i = 0; i < read.size(); ++i)
      seen.push_back({testing::GetId(fields_, rows.data() + i * row_size), {read[i].PageNo, read[i].Slot}});
    return error;
  };
  const auto expect_same_walk = [&](int32_t expected_error) {
    TSeen by_fetch, by_walk, by_read;
    EXPECT_EQ(stepped(by_fetch), expected_error);
    EXPECT_EQ(walked(by_walk), expected_error);
    EXPECT_EQ(decoded(by_read), expected_error);
    EXPECT_EQ(by_walk, by_fetch);
    EXPECT_EQ(by_read, by_fetch);
    return by_fetch.size();
  };
  EXPECT_EQ(expect_same_walk(0), ids.size() - (ids.size() + 4) / 7);

  // Another process freed the second page and someone reused it, then the first one too.
  for (const int32_t page_no : {ids[per_page].PageNo, ids[0].PageNo}) {
    SCOPED_TRACE(page_no);
    {
      THeldPage page(pages_, pages_.GetPage(kSession, page_no, ptTableRecord, false));
      page_header::SetOwnerTable(page->GetBuffer(), 99);
      page->SetDirty(true);
    }
    pages_.ApplySessionPages(kSession);
    expect_same_walk(page_no == ids[0].PageNo ? 0 : 20340);
  }
}

// A read of the rows stops at the first record past its limit, wherever on a page that falls,
// and keeps the rows before it as a read without a limit decodes them.
TEST_F(DiskRecordManagerTest, ReadRowsStopsAtTheFirstRecordPastTheLimit) {
  const int32_t per_page = records_->RecordsPerPage();
  std::vector<TQVXRecordID> ids;
  for (int32_t id = 1; id <= per_page * 2 + 3; ++id) ids.push_back(Insert(id));
  for (int32_t id = 2; id <= per_page * 2 + 3; id += 5)
    ASSERT_TRUE(records_->DeleteRecord(kSession, ids[id - 1]));
  const size_t row_size = buffer_.size();
  std::vector<uint8_t> all_rows;
  std::vector<TQVXRecordID> all_ids;
  ASSERT_TRUE(records_->ReadRows(kSession, std::numeric_limits<int64_t>::max(), row_size, all_rows, all_ids));
  const auto count = static_cast<int64_t>(all_ids.size());
  ASSERT_EQ(all_rows.size(), all_ids.size() * row_size);
  const int64_t first_page_count = per_page - (per_page + 3) / 5;
  for (const int64_t limit :
       {int64_t{0}, int64_t{1}, first_page_count, first_page_count + 1, count - 1, count}) {
    SCOPED_TRACE(limit);
    std::vector<uint8_t> rows;
    std::vector<TQVXRecordID> read;
    EXPECT_EQ(records_->ReadRows(kSession, limit, row_size, rows, read), limit >= count);
    ASSERT_EQ(read.size(), static_cast<size_t>(limit));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), all_ids.begin(), [&](const auto& a, const auto& b) {
      return records_->CompareRecordIDs(a, b) == 0;
    }));
    ASSERT_EQ(rows.size(), read.size() * row_size);
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), all_rows.begin()));
  }
}

TEST_F(DiskRecordManagerTest, StateAndIndexRootRoundTrip) {
  Insert(1);
  Insert(2);
  uint8_t state[TQVXDiskRecordManager::kStateSize];
  int32_t offset = 0;
  records_->SaveState(state, offset);
  EXPECT_EQ(offset, 8);
  TQVXDiskRecordManager loaded(pages_, owner_, fields_);
  loaded.Init(fields_.FieldDefs().GetRecordBufferSize(), fields_.FieldDefs().GetStoredRecordSize(), 2);
  offset = 0;
  loaded.LoadState(state, offset);
  EXPECT_EQ(loaded.RecordCount(), 2);
  EXPECT_EQ(loaded.ChangeStamp(), 2);
  rtl::StoreLEInt32(state + 4, -5);
  offset = 0;
  EXPECT_EQ(EngineErrorOf([&] { loaded.LoadState(state, offset); }).NativeError(), 20343);
  pages_.ApplySessionPages(kSession);
}

// A table alone in its page manager, so that two ways of filling it can be compared page by page.
struct SoleTable {
  SoleTable() {
    testing::AddCrewFields(fields);
    records = std::make_unique<TQVXDiskRecordManager>(pages, owner, fields);
    records->Init(fields.FieldDefs().GetRecordBufferSize(), fields.FieldDefs().GetStoredRecordSize(),
                  fields.FieldDefs().GetCount());
    records->CreateRecordPageIndex();
    pages.ApplySessionPages(kSystemSession);
    buffer.assign(static_cast<size_t>(fields.FieldDefs().GetRecordBufferSize()), 0);
  }
  TQVXRecordID Insert(int32_t id) {
    testing::SetId(fields, buffer.data(), id);
    TQVXRecordID record_id;
    EXPECT_TRUE(records->InsertRecord(kSession, buffer.data(), record_id));
    return record_id;
  }
  // Every page's bytes after its header (whose write counter is drawn at random), as storage
  // gets them; none for a page that is free again.
  std::vector<std::vector<uint8_t>> PageBytes() {
    std::vector<std::vector<uint8_t>> all;
    for (int32_t page_no = 1; page_no < pages.GetPageCount(); ++page_no) {
      TQVXPage* raw_page = nullptr;
      try {
        raw_page = pages.GetPage(kSession, page_no, kAnyPageType, true);
      } catch (const EQVXException&) {
        all.emplace_back();
        continue;
      }
      THeldPage page(pages, raw_page);
      page->ZeroUnsetTail();
      const uint8_t* bytes = page->GetBuffer();
      all.emplace_back(bytes + page_header::kSize, bytes + pages.PageSize());
    }
    return all;
  }

  TQVXInMemoryPageManager pages{4096, page_header::kSize};
  testing::TestTableOwner owner{pages, 7};
  TQVXBaseFieldManager fields{nullptr};
  std::unique_ptr<TQVXDiskRecordManager> records;
  std::vector<uint8_t> buffer;
};

// A new record page leaves the slots no record has filled unset instead of zero-filling its whole
// buffer first: whichever way its bytes leave the page, storage gets zeros there, never what the
// buffer's memory held before (here a marker in every buffer the pool hands out next).
TEST(DiskRecordManagerNewPage, SlotsNoRecordFilledReachStorageAsZeros) {
  constexpr uint8_t kOldByte = 0xA5;
  constexpr int32_t kOtherSession = 1;
  struct TCase {
    const char* name;
    // The three records are handed over to another session, which adds two more on their page,
    // rolls back to the hand-over and commits.
    bool handed_over;
  };
  for (const TCase test_case : {TCase{"a commit", false}, TCase{"a rollback to a hand-over", true}}) {
    SCOPED_TRACE(test_case.name);
    SoleTable table;
    // Buffers from the pool's slots, which it hands out again last in first out.
    TQVXPageBufferPool& pool = table.pages.PageBuffers();
    pool.SetHeapBuffersFirst(0);
    std::vector<std::pair<uint8_t*, bool>> old_buffers(8);
    for (auto& [buffer, pooled] : old_buffers) {
      buffer = pool.Take(table.pages.PageSize(), false, pooled);
      std::fill_n(buffer, table.pages.PageSize(), kOldByte);
    }
    for (auto& [buffer, pooled] : old_buffers) pool.Release(buffer, pooled);

    const auto insert = [&](int32_t session_id, int32_t id) {
      testing::SetId(table.fields, table.buffer.data(), id);
      TQVXRecordID record_id;
      EXPECT_TRUE(table.records->InsertRecord(session_id, table.buffer.data(), record_id));
      return record_id;
    };
    const int32_t first_session = test_case.handed_over ? kOtherSession : kSession;
    const TQVXRecordID first = insert(first_session, 1);
    insert(first_session, 2);
    insert(first_session, 3);
    const int32_t filled_end =
        TQVXSmallRecordPage::FirstSlotOffset(table.pages.PageHeaderSize(), table.records->RecordsPerPage()) +
        3 * table.fields.FieldDefs().GetStoredRecordSize();
    {
      // The test meets old memory: the page's bytes past its records were never written.
      THeldPage page(table.pages, table.pages.GetPage(first_session, first.PageNo, ptTableRecord, true));
      ASSERT_EQ(page->UnsetFrom(), filled_end);
      ASSERT_EQ(page->GetBuffer()[table.pages.PageSize() - 1], kOldByte);
    }
    if (test_case.handed_over) {
      table.pages.HandOverSessionPages(kOtherSession, kSession);
      EXPECT_EQ(insert(kSession, 4).PageNo, first.PageNo);
      insert(kSession, 5);
      table.pages.CancelSessionPages(kSession);
    }
    table.pages.ApplySessionPages(kSession);

    const std::vector<uint8_t>& stored = table.pages.StoredPage(first.PageNo);
    ASSERT_EQ(stored.size(), size_t{table.pages.PageSize()});
    // The page's write counter starts at a random number: any of its bytes may be the marker.
    std::vector<uint8_t> fixed_bytes = stored;
    std::fill_n(fixed_bytes.begin() + page_header::kWriteCounterOffset, sizeof(int32_t), uint8_t{0});
    EXPECT_EQ(std::count(fixed_bytes.begin(), fixed_bytes.end(), kOldByte), 0);
    EXPECT_TRUE(std::all_of(stored.begin() + filled_end, stored.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(stored[table.pages.PageHeaderSize()], 0b111);  // the three records' slots in use
  }
}

// An append-only run counts a page's records in the index once, when it leaves the page; a
// commit, a rollback or a read inside the run must see the index as inserts one by one leave it.
TEST(DiskRecordManagerAppendOnly, LeavesPagesAndIndexAsSingleInsertsDo) {
  // InsertStored: the run takes the records in one batch of stored records, where the single
  // inserts take them one by one. Delete: which of those inserted.
  enum class TStep { Insert, InsertStored, Commit, Rollback, ReadLast, DeleteFirst, Delete, Empty, End };
  struct TCase {
    const char* name;
    std::vector<std::pair<TStep, int32_t>> steps;  // Insert, InsertStored: how many records
  };
  const int32_t per_page = SoleTable().records->RecordsPerPage();
  const std::vector<TCase> cases = {
      {"a run over several pages", {{TStep::Insert, 2 * per_page + 7}, {TStep::End, 0}, {TStep::Commit, 0}}},
      {"commits inside the run",
       {{TStep::Insert, per_page + 5},
        {TStep::Commit, 0},
        {TStep::Insert, per_page},
        {TStep::Commit, 0},
        {TStep::Insert, 3},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
      {"a rollback inside the run",
       {{TStep::Insert, 10},
        {TStep::Commit, 0},
        {TStep::Insert, per_page + 3},
        {TStep::Rollback, 0},
        {TStep::Insert, 5},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
      {"reads and a delete inside the run",
       {{TStep::Insert, per_page + 3},
        {TStep::ReadLast, 0},
        {TStep::Insert, 4},
        {TStep::DeleteFirst, 0},
        {TStep::Insert, per_page},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
      // The run met an empty index and filled pages only; the rollback brings back the page with
      // room that the emptying took.
      {"a rollback to a page with room after the run filled pages",
       {{TStep::Insert, 5},
        {TStep::Commit, 0},
        {TStep::Empty, 0},
        {TStep::Insert, 2 * per_page + 2},
        {TStep::Rollback, 0},
        {TStep::Insert, 3},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
      // A page the run added, its records not counted yet, must be freed with the others.
      {"the table emptied inside the run",
       {{TStep::Insert, per_page + 3},
        {TStep::Empty, 0},
        {TStep::Insert, 4},
        {TStep::Empty, 0},
        {TStep::Insert, per_page + 1},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
      {"batches over several pages",
       {{TStep::InsertStored, 2 * per_page + 7},
        {TStep::InsertStored, 5},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
      // The batch fills the free slots of the page the search finds one run of neighbours at a
      // time, stopping at each used slot.
      {"a batch through the holes of a page",
       {{TStep::Insert, per_page + 5},
        {TStep::Commit, 0},
        {TStep::Delete, 1},
        {TStep::Delete, 3},
        {TStep::Delete, 4},
        {TStep::Delete, 7},
        {TStep::InsertStored, per_page + 9},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SoleTable single, appended;
    appended.records->BeginAppendOnly();
    std::vector<std::vector<TQVXRecordID>> ids_of;  // single's, then appended's
    std::vector<int32_t> change_stamps;
    for (SoleTable* table : {&single, &appended}) {
      uint8_t committed_state[TQVXDiskRecordManager::kStateSize];
      int32_t offset = 0;
      table->records->SaveState(committed_state, offset);
      int32_t id = 0;
      std::vector<TQVXRecordID> inserted;
      for (const auto& [step, count] : test_case.steps) {
        switch (step) {
          case TStep::Insert:
            for (int32_t i = 0; i < count; ++i) inserted.push_back(table->Insert(++id));
            break;
          case TStep::InsertStored: {
            if (table == &single) {
              for (int32_t i = 0; i < count; ++i) inserted.push_back(table->Insert(++id));
              break;
            }
            const auto stored_size = static_cast<size_t>(table->fields.FieldDefs().GetStoredRecordSize());
            std::vector<uint8_t> stored(static_cast<size_t>(count) * stored_size);
            for (int32_t i = 0; i < count; ++i) {
              testing::SetId(table->fields, table->buffer.data(), ++id);
              table->fields.BufferToStoredRecord(table->buffer.data(), stored.data() + i * stored_size);
            }
            std::vector<TQVXRecordID> ids(static_cast<size_t>(count));
            ASSERT_EQ(table->records->InsertStoredRecords(kSession, stored.data(), count, ids.data()), count);
            inserted.insert(inserted.end(), ids.begin(), ids.end());
            break;
          }
          case TStep::Commit:
            table->pages.ApplySessionPages(kSession);
            offset = 0;
            table->records->SaveState(committed_state, offset);
            break;
          case TStep::Rollback:
            table->pages.CancelSessionPages(kSession);
            offset = 0;
            table->records->LoadState(committed_state, offset);  // as the table data reads it again
            break;
          case TStep::ReadLast: {
            TQVXRecordID last;
            table->records->RecNoToRecordID(kSession, last, table->records->RecordCount());
            EXPECT_EQ(table->records->CompareRecordIDs(last, inserted.back()), 0);
            break;
          }
          case TStep::DeleteFirst:
            ASSERT_TRUE(table->records->DeleteRecord(kSession, inserted.front()));
            break;
          case TStep::Delete:
            ASSERT_TRUE(table->records->DeleteRecord(kSession, inserted.at(static_cast<size_t>(count))));
            break;
          case TStep::Empty:
            table->records->EmptyTable(kSession);
            inserted.clear();
            break;
          case TStep::End:
            table->records->EndAppendOnly();
            break;
        }
      }
      EXPECT_TRUE(table->records->RecordPageIndexMatchesPages(kSession));
      EXPECT_NO_THROW(table->records->CheckRecordCount(kSession));
      ids_of.push_back(inserted);
      change_stamps.push_back(table->records->ChangeStamp());
    }
    EXPECT_EQ(appended.PageBytes(), single.PageBytes());
    ASSERT_EQ(ids_of[0].size(), ids_of[1].size());
    for (size_t i = 0; i < ids_of[0].size(); ++i)
      EXPECT_EQ(single.records->CompareRecordIDs(ids_of[0][i], ids_of[1][i]), 0) << i;
    EXPECT_EQ(change_stamps[0], change_stamps[1]);
  }
}

// An insert takes the page the previous one chose without searching the index; what it leaves
// must be what a search before every insert leaves, whatever came between the inserts.
TEST(DiskRecordManagerInsert, KeepingThePreviousPageChoosesAsTheSearchDoes) {
  enum class TStep { Insert, Commit, Rollback, Delete, DeletePage };
  struct TCase {
    const char* name;
    // Insert: how many; Delete: which of those inserted; DeletePage: the records of which page
    // of those first filled
    std::vector<std::pair<TStep, int32_t>> steps;
  };
  const int32_t per_page = SoleTable().records->RecordsPerPage();
  const std::vector<TCase> cases = {
      {"pages filled one after another", {{TStep::Insert, 3 * per_page + 2}, {TStep::Commit, 0}}},
      {"holes on the first page, then the last page fills",
       {{TStep::Insert, 3 * per_page + 2},
        {TStep::Commit, 0},
        {TStep::Delete, 1},
        {TStep::Delete, 3},
        {TStep::Insert, per_page + 4},
        {TStep::Commit, 0}}},
      {"holes on the first page while the last page fills",
       {{TStep::Insert, 3 * per_page + 2}, {TStep::Delete, 2}, {TStep::Insert, per_page + 4}}},
      {"a hole on the page being filled",
       {{TStep::Insert, per_page + 3}, {TStep::Delete, per_page + 1}, {TStep::Insert, per_page}}},
      {"the last record of a page deleted",
       {{TStep::Insert, per_page + 1}, {TStep::Delete, per_page}, {TStep::Insert, 3}}},
      {"a rollback of pages the inserts added",
       {{TStep::Insert, 5},
        {TStep::Commit, 0},
        {TStep::Insert, 2 * per_page + 3},
        {TStep::Rollback, 0},
        {TStep::Insert, per_page + 5},
        {TStep::Commit, 0}}},
      {"pages freed and taken again",
       {{TStep::Insert, 3 * per_page},
        {TStep::Commit, 0},
        {TStep::DeletePage, 0},
        {TStep::DeletePage, 2},
        {TStep::Commit, 0},
        {TStep::Insert, 4 * per_page + 1},
        {TStep::Commit, 0}}},
      {"a commit between inserts on one page",
       {{TStep::Insert, 3}, {TStep::Commit, 0}, {TStep::Insert, 3}, {TStep::Commit, 0}, {TStep::Insert, 3}}},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SoleTable kept, searched;
    std::vector<TQVXRecordID> ids_of[2];
    for (int32_t side = 0; side < 2; ++side) {
      SoleTable& table = side == 0 ? kept : searched;
      std::vector<TQVXRecordID>& inserted = ids_of[side];
      uint8_t committed_state[TQVXDiskRecordManager::kStateSize];
      int32_t offset = 0;
      table.records->SaveState(committed_state, offset);
      int32_t id = 0;
      for (const auto& [step, count] : test_case.steps) {
        switch (step) {
          case TStep::Insert:
            for (int32_t i = 0; i < count; ++i) {
              if (&table == &searched) table.records->ForgetAppendPage();
              inserted.push_back(table.Insert(++id));
            }
            break;
          case TStep::Commit:
            table.pages.ApplySessionPages(kSession);
            offset = 0;
            table.records->SaveState(committed_state, offset);
            break;
          case TStep::Rollback:
            table.pages.CancelSessionPages(kSession);
            offset = 0;
            table.records->LoadState(committed_state, offset);  // as the table data reads it again
            break;
          case TStep::Delete: {
            TQVXRecordID record_id = inserted.at(static_cast<size_t>(count));
            ASSERT_TRUE(table.records->DeleteRecord(kSession, record_id));
            break;
          }
          case TStep::DeletePage:
            for (int32_t i = 0; i < per_page; ++i) {
              TQVXRecordID record_id = inserted.at(static_cast<size_t>(count * per_page + i));
              ASSERT_TRUE(table.records->DeleteRecord(kSession, record_id));
            }
            break;
        }
      }
      EXPECT_TRUE(table.records->RecordPageIndexMatchesPages(kSession));
      EXPECT_NO_THROW(table.records->CheckRecordCount(kSession));
    }
    ASSERT_EQ(ids_of[0].size(), ids_of[1].size());
    for (size_t i = 0; i < ids_of[0].size(); ++i)
      EXPECT_EQ(kept.records->CompareRecordIDs(ids_of[0][i], ids_of[1][i]), 0) << i;
    EXPECT_EQ(kept.PageBytes(), searched.PageBytes());
  }
}

}  // namespace
}  // namespace qvx
