#include "engine/disk/disk_blob_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/small_blob_page.h"
#include "engine/disk/testing/disk_test_support.h"
#include "engine/storage/held_page.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;
using testing::kSession;
using testing::kSystemSession;

TQVXCachedBlob BlobOf(int32_t size, uint8_t seed) {
  TQVXCachedBlob blob;
  blob.BlockCount = 3;
  blob.BlobSize = size * 2LL;
  if (size > 0) {
    blob.Data = TQVXValueBuffer(size);
    for (int32_t i = 0; i < size; ++i) blob.Data.Data()[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  }
  return blob;
}

bool SameValue(const TQVXCachedBlob& a, const TQVXCachedBlob& b) {
  return a.BlockCount == b.BlockCount && a.BlobSize == b.BlobSize && a.Data.Size() == b.Data.Size() &&
         std::equal(a.Data.Data(), a.Data.Data() + a.Data.Size(), b.Data.Data());
}

class DiskBlobManagerTest : public ::testing::Test {
 protected:
  DiskBlobManagerTest() {
    testing::AddCrewFields(fields_);
    TQVXFieldDef* notes = fields_.FieldDefs().AddFieldDef();
    notes->SetName("Notes");
    notes->SetFieldType(qftBlob, 0);
    fields_.CalcRecordLayout();
    records_.Init(fields_.FieldDefs().GetRecordBufferSize(), fields_.FieldDefs().GetStoredRecordSize(), 3);
    records_.CreateRecordPageIndex();
    blobs_.CreateBlobPageIndex();
    other_blobs_.CreateBlobPageIndex();
    pages_.ApplySessionPages(kSystemSession);
  }

  TQVXBlobRef Write(int32_t size, uint8_t seed, TQVXDiskBlobManager* blobs = nullptr) {
    TQVXBlobRef ref;
    (blobs != nullptr ? blobs : &blobs_)->WriteBlob(kSession, BlobOf(size, seed), ref);
    return ref;
  }
  TQVXCachedBlob Read(const TQVXBlobRef& ref) {
    TQVXCachedBlob blob;
    blobs_.ReadBlob(kSession, blob, ref);
    return blob;
  }
  void Poke(int32_t page_no, int32_t offset, int64_t value, int32_t width) {
    THeldPage page(pages_, pages_.GetPage(kSession, page_no, kAnyPageType, false));
    uint8_t* at = page->GetData() + offset;
    if (width == 8) rtl::StoreLEInt64(at, value);
    if (width == 4) rtl::StoreLEInt32(at, static_cast<int32_t>(value));
    if (width == 2) rtl::StoreLE16(at, static_cast<uint16_t>(value));
    page->SetDirty(true);
  }

  static constexpr int32_t kNotes = 2;

  TQVXInMemoryPageManager pages_{4096, page_header::kSize};
  testing::TestTableOwner owner_{pages_, 7};
  testing::TestTableOwner other_owner_{pages_, 8};
  TQVXBaseFieldManager fields_{nullptr};
  TQVXDiskRecordManager records_{pages_, owner_, fields_};
  TQVXDiskBlobManager blobs_{pages_, owner_, fields_, records_};
  TQVXDiskBlobManager other_blobs_{pages_, other_owner_, fields_, records_};
};

TEST_F(DiskBlobManagerTest, ValuesUpTo4031BytesShareAPageAndLargerOnesGetTheirOwn) {
  ASSERT_EQ(pages_.PageDataSize(), 4056);
  const TQVXBlobRef small = Write(4031, 1);
  const TQVXBlobRef large = Write(4032, 2);
  EXPECT_NE(small.ItemNo, TQVXBlobRef::kLargeItemNo);
  EXPECT_EQ(blobs_.BlobPageIndex().GetUsedSize(kSession, small.PageNo), 4031 + 22);
  EXPECT_EQ(large.ItemNo, TQVXBlobRef::kLargeItemNo);
  EXPECT_EQ(blobs_.BlobPageIndex().GetUsedSize(kSession, large.PageNo), -1);
  pages_.ApplySessionPages(kSession);
  EXPECT_TRUE(SameValue(Read(small), BlobOf(4031, 1)));
  EXPECT_TRUE(SameValue(Read(large), BlobOf(4032, 2)));
}

// One buffer carries value after value, large and small, growing and shrinking, as a copy moves
// them: each read gives what ReadBlob gives, and writing the bytes read stores an equal value.
TEST_F(DiskBlobManagerTest, ValuesReadAndWrittenThroughOneReusedBufferEqualTheCachedForm) {
  std::vector<TQVXBlobRef> refs;
  for (const int32_t size : {9000, 0, 17, 4031, 4032, 3})
    refs.push_back(Write(size, static_cast<uint8_t>(size)));
  pages_.ApplySessionPages(kSession);
  std::vector<uint8_t> bytes;
  for (const TQVXBlobRef& ref : refs) {
    int32_t block_count = -1;
    int64_t blob_size = -1;
    blobs_.ReadBlobBytes(kSession, ref, bytes, block_count, blob_size);
    const TQVXCachedBlob cached = Read(ref);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(cached.Data.Size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), cached.Data.Data()));
    EXPECT_EQ(block_count, cached.BlockCount);
    EXPECT_EQ(blob_size, cached.BlobSize);
    TQVXBlobRef copy;
    other_blobs_.WriteBlobBytes(
        kSession, TQVXBlobBytes{block_count, blob_size, bytes.data(), static_cast<int32_t>(bytes.size())},
        copy);
    pages_.ApplySessionPages(kSession);
    TQVXCachedBlob copied;
    other_blobs_.ReadBlob(kSession, copied, copy);
    EXPECT_TRUE(SameValue(copied, cached)) << bytes.size();
  }
  // A reference to an item that is gone reads as no bytes.
  int32_t block_count = -1;
  int64_t blob_size = -1;
  blobs_.ReadBlobBytes(kSession, {refs.back().PageNo, 77}, bytes, block_count, blob_size);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(block_count, 0);
  EXPECT_EQ(blob_size, 0);
}

TEST_F(DiskBlobManagerTest, LargeValuesRoundTripAndDeleteEveryPage) {
  // 8080 bytes end exactly at the end of the second page: the list starts a third; after 8079
  // bytes no number fits behind the data and the list chains on at once. 1100 data
  // pages need a second list page.
  struct Case {
    int32_t size;
    int32_t pages;  // data pages and list pages
  };
  for (const Case c :
       {Case{4032, 2}, {8070, 2}, {8079, 3}, {8080, 3}, {8081, 3}, {1100 * 4056 - 32, 1100 + 2}}) {
    const int32_t before = pages_.AllocatedCount();
    TQVXBlobRef ref = Write(c.size, static_cast<uint8_t>(c.size));
    pages_.ApplySessionPages(kSession);
    EXPECT_EQ(pages_.AllocatedCount() - before, c.pages) << c.size;
    EXPECT_TRUE(SameValue(Read(ref), BlobOf(c.size, static_cast<uint8_t>(c.size)))) << c.size;
    blobs_.DeleteBlob(kSession, ref);
    EXPECT_EQ(ref, TQVXBlobRef{});
    pages_.ApplySessionPages(kSession);
    EXPECT_EQ(pages_.AllocatedCount(), before) << c.size;
  }
}

TEST_F(DiskBlobManagerTest, DeletingAnItemMovesTheOthersButKeepsTheirNumbers) {
  TQVXBlobRef refs[3] = {Write(100, 1), Write(200, 2), Write(300, 3)};
  ASSERT_EQ(refs[0].PageNo, refs[2].PageNo);
  blobs_.DeleteBlob(kSession, refs[1]);
  EXPECT_EQ(blobs_.BlobPageIndex().GetUsedSize(kSession, refs[0].PageNo), 100 + 300 + 44);
  const TQVXBlobRef third = {refs[0].PageNo, 2};
  EXPECT_EQ(refs[2], third);
  EXPECT_TRUE(SameValue(Read(refs[2]), BlobOf(300, 3)));
  EXPECT_TRUE(SameValue(Read(refs[0]), BlobOf(100, 1)));
  // A new item takes a number no item holds.
  const TQVXBlobRef fourth = Write(10, 4);
  EXPECT_EQ(fourth.PageNo, refs[0].PageNo);
  EXPECT_NE(fourth.ItemNo, refs[0].ItemNo);
  EXPECT_NE(fourth.ItemNo, refs[2].ItemNo);

  const int32_t page_no = refs[0].PageNo;
  for (TQVXBlobRef* ref : {&refs[0], &refs[2]}) blobs_.DeleteBlob(kSession, *ref);
  TQVXBlobRef last = fourth;
  blobs_.DeleteBlob(kSession, last);
  EXPECT_EQ(pages_.SessionRemovedPages(kSession), std::vector<int32_t>{page_no});
  EXPECT_EQ(blobs_.BlobPageIndex().GetUsedSize(kSession, page_no), -1);
  pages_.ApplySessionPages(kSession);
  EXPECT_FALSE(pages_.IsAllocated(page_no));
}

TEST_F(DiskBlobManagerTest, DamagedLengthsRaise) {
  const TQVXBlobRef small = Write(100, 1);
  const TQVXBlobRef large = Write(9000, 2);
  pages_.ApplySessionPages(kSession);
  struct Case {
    TQVXBlobRef ref;
    int32_t offset, width;
    int64_t value;
    int32_t native;
  };
  const Case cases[] = {
      {small, 2 + 6, 8, 5000, 20344},     // item length past the page
      {small, 2 + 6, 8, -1, 20344},       // negative item length
      {small, 0, 2, 4000, 20344},         // more items than the page holds
      {large, 6, 8, 1LL << 40, 20345},    // stored length beyond any block
      {large, 6, 8, 20000, 20345},        // length that disagrees with the page count
      {large, 28, 4, 0x7FFFFFFF, 20345},  // page count beyond the file
      {large, 22, 4, -5, 20345},          // list page outside the file
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> saved = pages_.StoredPage(c.ref.PageNo);
    Poke(c.ref.PageNo, c.offset, c.value, c.width);
    pages_.ApplySessionPages(kSession);
    EXPECT_EQ(EngineErrorOf([&] { Read(c.ref); }).NativeError(), c.native) << c.offset << " " << c.value;
    TQVXBlobRef ref = c.ref;
    EXPECT_EQ(EngineErrorOf([&] { blobs_.DeleteBlob(kSession, ref); }).NativeError(), c.native);
    EXPECT_TRUE(pages_.SessionRemovedPages(kSession).empty());
    {
      THeldPage page(pages_, pages_.GetPage(kSession, c.ref.PageNo, kAnyPageType, false));
      std::copy(saved.begin() + page_header::kSize, saved.end(), page->GetData());
      page->SetDirty(true);
    }
    pages_.ApplySessionPages(kSession);
  }
}

TEST_F(DiskBlobManagerTest, AReferencePastTheLastPageIsDamageWhetherReadOrDeleted) {
  Write(100, 1);
  pages_.ApplySessionPages(kSession);
  const int32_t page_count = pages_.GetPageCount();
  for (const int32_t page_no : {page_count, page_count + 1, 0x7FFFFFFF}) {
    for (const uint16_t item_no : {uint16_t{0}, TQVXBlobRef::kLargeItemNo}) {
      TQVXBlobRef ref{page_no, item_no};
      EXPECT_EQ(EngineErrorOf([&] { Read(ref); }).NativeError(), 20345) << page_no << " " << item_no;
      EXPECT_EQ(EngineErrorOf([&] { blobs_.DeleteBlob(kSession, ref); }).NativeError(), 20345);
    }
  }
  EXPECT_TRUE(pages_.SessionRemovedPages(kSession).empty());
}

TEST_F(DiskBlobManagerTest, ItemNumber255ReadsAsLargeOnlyWhenEveryPageChecksOut) {
  // A large value written under the old number 255 is still found and deleted whole.
  TQVXBlobRef old_style = Write(9000, 5);
  old_style.ItemNo = TQVXBlobRef::kAmbiguousItemNo;
  pages_.ApplySessionPages(kSession);
  EXPECT_TRUE(SameValue(Read(old_style), BlobOf(9000, 5)));

  // A small page of this table crafted to look like a header page listing another table's pages.
  const TQVXBlobRef foreign = Write(9000, 6, &other_blobs_);
  const TQVXBlobRef small = Write(10, 7);
  pages_.ApplySessionPages(kSession);
  const std::vector<uint8_t> foreign_header = pages_.StoredPage(foreign.PageNo);
  {
    THeldPage page(pages_, pages_.GetPage(kSession, small.PageNo, kAnyPageType, false));
    std::copy(foreign_header.begin() + page_header::kSize, foreign_header.begin() + page_header::kSize + 32,
              page->GetData());
    page->SetDirty(true);
  }
  pages_.ApplySessionPages(kSession);
  TQVXBlobRef crafted{small.PageNo, TQVXBlobRef::kAmbiguousItemNo};
  EXPECT_ANY_THROW(blobs_.DeleteBlob(kSession, crafted));
  EXPECT_TRUE(pages_.SessionRemovedPages(kSession).empty());
  EXPECT_TRUE(SameValue(
      [&] {
        TQVXCachedBlob blob;
        other_blobs_.ReadBlob(kSession, blob, foreign);
        return blob;
      }(),
      BlobOf(9000, 6)));

  blobs_.DeleteBlob(kSession, old_style);
  EXPECT_EQ(pages_.SessionRemovedPages(kSession).size(), 3u);
  pages_.ApplySessionPages(kSession);
}

TEST_F(DiskBlobManagerTest, BlobPagesCarryNoOwnerAndItem255ReadsBothFormsAsTheFormatLaysThemDown) {
  // A large value of three data pages and a list page, and a small value beside another one.
  const int32_t before = pages_.AllocatedCount();
  TQVXBlobRef large = Write(3 * 4056, 11);
  const TQVXBlobRef first_small = Write(100, 12);
  TQVXBlobRef small = Write(200, 13);
  pages_.ApplySessionPages(kSession);
  for (int32_t page_no = before; page_no < pages_.AllocatedCount(); ++page_no) {
    const std::vector<uint8_t>& page = pages_.StoredPage(page_no);
    if (page_header::PageType(page.data()) != ptTableBlob) continue;
    EXPECT_EQ(page_header::OwnerTable(page.data()), -1) << "page " << page_no;
  }
  // The same values under the item number 255 that files of the format may hold for either
  // form: the large value's reference, and the small item renumbered on its page.
  large.ItemNo = TQVXBlobRef::kAmbiguousItemNo;
  const int32_t second_item = 2 + TQVXSmallBlobPage::kItemHeaderSize + 100;
  Poke(small.PageNo, second_item, TQVXBlobRef::kAmbiguousItemNo, 2);
  pages_.ApplySessionPages(kSession);
  small.ItemNo = TQVXBlobRef::kAmbiguousItemNo;
  EXPECT_TRUE(SameValue(Read(large), BlobOf(3 * 4056, 11)));
  EXPECT_TRUE(SameValue(Read(small), BlobOf(200, 13)));
  EXPECT_TRUE(SameValue(Read(first_small), BlobOf(100, 12)));
}

TEST_F(DiskBlobManagerTest, PostedValuesAreStoredAndAZeroSizeFlushDeletesThem) {
  std::vector<uint8_t> buffer(static_cast<size_t>(fields_.FieldDefs().GetRecordBufferSize()), 0);
  const TQVXCachedBlob value = BlobOf(300, 9);
  blobs_.SetBlobData(kSession, buffer.data(), kNotes, {value.BlockCount, value.BlobSize, 300},
                     value.Data.Data());
  EXPECT_EQ(blobs_.CachedBlobCount(), 1);
  EXPECT_EQ(EngineErrorOf([&] { blobs_.CheckCacheReleased(); }).NativeError(), 20150);
  blobs_.FlushRecordBlobs(kSession, buffer.data());
  EXPECT_EQ(blobs_.CachedBlobCount(), 0);
  TQVXBlobRef stored;
  EXPECT_EQ(blobs_.GetBlobRef(buffer.data(), kNotes, stored), nullptr);
  ASSERT_TRUE(stored.NamesStoredValue());
  pages_.ApplySessionPages(kSession);

  // Read back from the pages into the cache.
  TQVXBLOBHeader header;
  const uint8_t* data = nullptr;
  blobs_.GetBlobData(kSession, buffer.data(), kNotes, header, data);
  EXPECT_EQ(header.StoredSize, 300);
  EXPECT_EQ(header.BLOBSize, value.BlobSize);
  EXPECT_TRUE(std::equal(data, data + 300, value.Data.Data()));
  blobs_.FreeBlobData(buffer.data(), kNotes, false);
  EXPECT_EQ(blobs_.CachedBlobCount(), 0);

  // An empty value over the stored one deletes it and leaves no reference.
  blobs_.SetBlobData(kSession, buffer.data(), kNotes, {}, nullptr);
  EXPECT_EQ(buffer[0] & (1 << kNotes), 1 << kNotes);
  blobs_.FlushBlob(kSession, buffer.data(), kNotes);
  TQVXBlobRef after;
  blobs_.GetBlobRef(buffer.data(), kNotes, after);
  EXPECT_EQ(after, TQVXBlobRef{});
  EXPECT_EQ(pages_.SessionRemovedPages(kSession), std::vector<int32_t>{stored.PageNo});
  blobs_.GetBlobData(kSession, buffer.data(), kNotes, header, data);
  EXPECT_EQ(header.StoredSize, 0);
  EXPECT_EQ(data, nullptr);
  pages_.ApplySessionPages(kSession);
  blobs_.CheckCacheReleased();
}

TEST_F(DiskBlobManagerTest, AStaleCopyOfARecordBufferFindsNoCachedValue) {
  std::vector<uint8_t> buffer(static_cast<size_t>(fields_.FieldDefs().GetRecordBufferSize()), 0);
  blobs_.NewCachedBlob(buffer.data(), kNotes);
  const std::vector<uint8_t> copy = buffer;
  TQVXBlobRef ref;
  ASSERT_NE(blobs_.GetBlobRef(copy.data(), kNotes, ref), nullptr);
  blobs_.FreeBlobData(buffer.data(), kNotes, true);
  EXPECT_EQ(blobs_.GetBlobRef(copy.data(), kNotes, ref), nullptr);
  // The entry is taken again for another buffer: the old copy still names nothing.
  std::vector<uint8_t> other(buffer.size(), 0);
  blobs_.NewCachedBlob(other.data(), kNotes);
  EXPECT_EQ(blobs_.GetBlobRef(copy.data(), kNotes, ref), nullptr);
  EXPECT_NE(blobs_.GetBlobRef(other.data(), kNotes, ref), nullptr);
  blobs_.FreeBlobData(other.data(), kNotes, true);
  EXPECT_EQ(EngineErrorOf([&] { blobs_.NewCachedBlob(buffer.data(), 0); }).NativeError(), 20348);
}

TEST_F(DiskBlobManagerTest, EmptyBlobsFreesTheValuesOfEveryRecord) {
  const int32_t before = pages_.AllocatedCount();
  std::vector<uint8_t> buffer(static_cast<size_t>(fields_.FieldDefs().GetRecordBufferSize()), 0);
  // Two small-value pages (the second 3000 bytes do not fit beside the first), one large value.
  for (int32_t size : {100, 5000, 0, 200, 3000, 3000}) {
    std::fill(buffer.begin(), buffer.end(), 0);
    const TQVXCachedBlob value = BlobOf(size, 3);
    blobs_.SetBlobData(kSession, buffer.data(), kNotes, {1, size, size}, value.Data.Data());
    blobs_.FlushRecordBlobs(kSession, buffer.data());
    TQVXRecordID id;
    ASSERT_TRUE(records_.InsertRecord(kSession, buffer.data(), id));
  }
  pages_.ApplySessionPages(kSession);
  EXPECT_EQ(pages_.AllocatedCount() - before, 1 + 2 + 2);  // record page, small pages, large value
  blobs_.EmptyBlobs(kSession);
  pages_.ApplySessionPages(kSession);
  EXPECT_EQ(pages_.AllocatedCount() - before, 1);
  // The emptied index takes values again; dropping the table frees them and the index.
  records_.EmptyTable(kSession);
  pages_.ApplySessionPages(kSession);
  const TQVXBlobRef small = Write(300, 5);
  EXPECT_TRUE(SameValue(Read(small), BlobOf(300, 5)));
  pages_.ApplySessionPages(kSession);
  const int32_t emptied = pages_.AllocatedCount();
  blobs_.DropBlobs(kSession);
  pages_.ApplySessionPages(kSession);
  // The small page and the index root go.
  EXPECT_EQ(emptied - pages_.AllocatedCount(), 2);
}

// One table's BLOB values alone on their pages, for runs compared side by side.
struct SoleBlobTable {
  SoleBlobTable() {
    testing::AddCrewFields(fields);
    TQVXFieldDef* notes = fields.FieldDefs().AddFieldDef();
    notes->SetName("Notes");
    notes->SetFieldType(qftBlob, 0);
    fields.CalcRecordLayout();
    records.Init(fields.FieldDefs().GetRecordBufferSize(), fields.FieldDefs().GetStoredRecordSize(), 3);
    records.CreateRecordPageIndex();
    blobs.CreateBlobPageIndex();
    pages.ApplySessionPages(kSystemSession);
  }
  // Each small-value page the index lists to the session, with the bytes it counts there.
  std::vector<std::pair<int32_t, int32_t>> Listed(int32_t session_id = kSession) {
    std::vector<std::pair<int32_t, int32_t>> listed;
    TQVXBTreeBlobPageIndex& index = blobs.BlobPageIndex();
    TQVXKeyPath place;
    for (bool more = index.GoFirst(session_id, place); more; more = index.GoNext(session_id, place))
      listed.emplace_back(index.GetPageNoAt(session_id, place), index.GetValue(session_id, place));
    return listed;
  }

  TQVXInMemoryPageManager pages{4096, page_header::kSize};
  testing::TestTableOwner owner{pages, 7};
  TQVXBaseFieldManager fields{nullptr};
  TQVXDiskRecordManager records{pages, owner, fields};
  TQVXDiskBlobManager blobs{pages, owner, fields, records};
};

// An append-only run counts the bytes of its page's values in the index once, when it leaves
// the page; a commit, a rollback, a delete or the run's end must see the index as values
// written one by one leave it.
TEST(DiskBlobManagerAppendOnly, LeavesTheIndexAsSingleWritesDo) {
  constexpr int32_t kReader = kSession + 5;
  enum class TStep { Write, Commit, Rollback, DeleteFirst, DeleteLast, End, Leave };
  struct TCase {
    const char* name;
    std::vector<std::pair<TStep, int32_t>> steps;  // Write, DeleteLast: how many values
  };
  const std::vector<TCase> cases = {
      {"a run over several pages", {{TStep::Write, 40}, {TStep::End, 0}, {TStep::Commit, 0}}},
      {"commits and a rollback inside the run",
       {{TStep::Write, 15},
        {TStep::Commit, 0},
        {TStep::Write, 12},
        {TStep::Rollback, 0},
        {TStep::Write, 9},
        {TStep::Commit, 0},
        {TStep::Write, 4},
        {TStep::End, 0},
        {TStep::Commit, 0}}},
      {"a delete inside the run",
       {{TStep::Write, 11}, {TStep::DeleteFirst, 0}, {TStep::Write, 7}, {TStep::End, 0}}},
      // The run's page emptied, and so freed, before its bytes were counted.
      {"the run's page emptied inside the run",
       {{TStep::Write, 3}, {TStep::DeleteLast, 3}, {TStep::Write, 2}, {TStep::End, 0}, {TStep::Commit, 0}}},
      {"a run left to the commit", {{TStep::Write, 13}, {TStep::Leave, 0}, {TStep::Commit, 0}}},
      {"a run left to the rollback",
       {{TStep::Write, 6}, {TStep::Commit, 0}, {TStep::Write, 8}, {TStep::Leave, 0}, {TStep::Rollback, 0}}},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SoleBlobTable single, appended;
    appended.blobs.BeginAppendOnly();
    // What the index says at the end, and what another session saw of it after each commit.
    std::vector<std::pair<int32_t, int32_t>> listed[2];
    std::vector<std::vector<std::pair<int32_t, int32_t>>> committed[2];
    int which = 0;
    for (SoleBlobTable* table : {&single, &appended}) {
      int32_t value_no = 0;
      std::vector<std::pair<TQVXBlobRef, int32_t>> kept, written;  // reference, value number
      for (const auto& [step, count] : test_case.steps) {
        switch (step) {
          case TStep::Write:
            for (int32_t i = 0; i < count; ++i) {
              ++value_no;
              TQVXBlobRef ref;
              table->blobs.WriteBlob(
                  kSession, BlobOf(1 + (value_no * 389) % 1500, static_cast<uint8_t>(value_no)), ref);
              written.emplace_back(ref, value_no);
            }
            break;
          case TStep::Commit:
            table->pages.ApplySessionPages(kSession);
            committed[which].push_back(table->Listed(kReader));
            kept.insert(kept.end(), written.begin(), written.end());
            written.clear();
            break;
          case TStep::Rollback:
            table->pages.CancelSessionPages(kSession);
            written.clear();
            break;
          case TStep::DeleteFirst:
            table->blobs.DeleteBlob(kSession, written.front().first);
            written.erase(written.begin());
            break;
          case TStep::DeleteLast:
            for (int32_t i = 0; i < count; ++i) {
              table->blobs.DeleteBlob(kSession, written.back().first);
              written.pop_back();
            }
            break;
          case TStep::End:
            table->blobs.EndAppendOnly();
            break;
          case TStep::Leave:
            table->blobs.LeaveAppendOnly();
            break;
        }
      }
      kept.insert(kept.end(), written.begin(), written.end());
      for (const auto& [ref, number] : kept) {
        TQVXCachedBlob blob;
        table->blobs.ReadBlob(kSession, blob, ref);
        EXPECT_TRUE(SameValue(blob, BlobOf(1 + (number * 389) % 1500, static_cast<uint8_t>(number))));
      }
      listed[which++] = table->Listed();
      EXPECT_NO_THROW(table->blobs.BlobPageIndex().CheckIntegrity(kSession));
    }
    EXPECT_EQ(listed[1], listed[0]);
    EXPECT_EQ(committed[1], committed[0]);
  }
}

TEST(SmallBlobPage, NewItemNumbersStartAtTheCountAndSkipTakenOnes) {
  TQVXInMemoryPageManager pages(4096, page_header::kSize);
  THeldPage page(pages, pages.AddPage(kSession, ptTableBlob));
  TQVXSmallBlobPage blob_page(*page);
  TQVXBlobRef ref;
  const TQVXCachedBlob empty;
  for (int i = 0; i < 3; ++i) blob_page.AddItem(empty, ref);
  EXPECT_EQ(ref.ItemNo, 2);
  // Numbers are taken from the count upwards, wrapping from 0xFFFE to 0.
  rtl::StoreLE16(page->GetData() + 2 + 2 * 22, 0xFFFE);
  blob_page.SetItemCount(2);
  blob_page.AddItem(empty, ref);
  EXPECT_EQ(ref.ItemNo, 2);
  EXPECT_EQ(blob_page.GetItemCount(), 3);
  page.Put();
  pages.CancelSessionPages(kSession);
}

// A page remembers the check of its items: a change made after the check is checked anew,
// so that a page damaged then is refused for every item, as a page damaged before is.
TEST(SmallBlobPage, APageChangedAfterItsItemsWereCheckedIsCheckedAnew) {
  TQVXInMemoryPageManager pages(4096, page_header::kSize);
  THeldPage page(pages, pages.AddPage(kSession, ptTableBlob));
  TQVXSmallBlobPage blob_page(*page);
  TQVXBlobRef refs[3];
  for (uint8_t i = 0; i < 3; ++i) blob_page.AddItem(BlobOf(100, i), refs[i]);
  TQVXCachedBlob blob;
  for (uint8_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(blob_page.ReadItem(blob, refs[i]));
    EXPECT_TRUE(SameValue(blob, BlobOf(100, i)));
  }
  // The last item's length now runs past the page: the first items are refused as well.
  const int32_t last = TQVXSmallBlobPage::kCountSize + 2 * (TQVXSmallBlobPage::kItemHeaderSize + 100);
  rtl::StoreLEInt64(page->GetData() + last + 6, 4000);
  page->SetDirty(true);
  for (const TQVXBlobRef& ref : refs) {
    EXPECT_EQ(EngineErrorOf([&] { blob_page.ReadItem(blob, ref); }).NativeError(), 20344);
  }
  rtl::StoreLEInt64(page->GetData() + last + 6, 100);
  page->SetDirty(true);
  ASSERT_TRUE(blob_page.ReadItem(blob, refs[0]));
  // A writer that announces nothing: the item about to be read no longer matches the check, so
  // the page is checked anew and the item is found under its new number only.
  rtl::StoreLE16(page->GetData() + last, 7);
  EXPECT_FALSE(blob_page.ReadItem(blob, refs[2]));
  ASSERT_TRUE(blob_page.ReadItem(blob, {refs[2].PageNo, 7}));
  EXPECT_TRUE(SameValue(blob, BlobOf(100, 2)));
  // Items added and deleted after the check keep the page's answers those of a fresh check.
  TQVXBlobRef added;
  blob_page.AddItem(BlobOf(50, 9), added);
  EXPECT_EQ(added.ItemNo, 3);
  int32_t freed = 0;
  blob_page.DeleteItem(refs[0], freed);
  EXPECT_EQ(freed, TQVXSmallBlobPage::kItemHeaderSize + 100);
  EXPECT_FALSE(blob_page.ReadItem(blob, refs[0]));
  ASSERT_TRUE(blob_page.ReadItem(blob, added));
  EXPECT_TRUE(SameValue(blob, BlobOf(50, 9)));
  page->ForgetCheckedLayout();
  ASSERT_TRUE(blob_page.ReadItem(blob, refs[1]));
  EXPECT_TRUE(SameValue(blob, BlobOf(100, 1)));
  page.Put();
  pages.CancelSessionPages(kSession);
}

}  // namespace
}  // namespace qvx
