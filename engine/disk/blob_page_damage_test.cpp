// Damaged BLOB and record pages: random bytes of a stored page are changed and the values read
// and deleted again. Every outcome must be a value or an engine error, never a crash, an
// out-of-bounds access or an unbounded allocation (the sanitizers watch).

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/testing/disk_test_support.h"
#include "engine/storage/held_page.h"

namespace qvx {
namespace {

using testing::kSession;
using testing::kSystemSession;

TEST(DiskPageDamage, RandomBytesGiveValuesOrEngineErrors) {
  std::minstd_rand random(20261212);
  for (int round = 0; round < 200; ++round) {
    TQVXInMemoryPageManager pages(1024, page_header::kSize);
    testing::TestTableOwner owner(pages, 7);
    TQVXBaseFieldManager fields(nullptr);
    testing::AddCrewFields(fields);
    TQVXDiskRecordManager records(pages, owner, fields);
    records.Init(fields.FieldDefs().GetRecordBufferSize(), fields.FieldDefs().GetStoredRecordSize(), 2);
    records.CreateRecordPageIndex();
    TQVXDiskBlobManager blobs(pages, owner, fields, records);
    blobs.CreateBlobPageIndex();
    pages.ApplySessionPages(kSystemSession);

    std::vector<TQVXBlobRef> refs;
    for (int32_t size : {10, 300, 2000, 5000}) {
      TQVXCachedBlob blob;
      blob.Data = TQVXValueBuffer(size);
      std::fill(blob.Data.Data(), blob.Data.Data() + size, static_cast<uint8_t>(size));
      refs.emplace_back();
      blobs.WriteBlob(kSession, blob, refs.back());
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(fields.FieldDefs().GetRecordBufferSize()), 0);
    TQVXRecordID record_id;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(records.InsertRecord(kSession, buffer.data(), record_id));
    pages.ApplySessionPages(kSession);

    // Damage a few bytes of one page's data part, in the layout fields most of the time.
    const auto page_no = static_cast<int32_t>(1 + random() % static_cast<uint32_t>(pages.GetPageCount() - 1));
    {
      THeldPage page(pages, pages.GetPage(kSession, page_no, kAnyPageType, false));
      for (int flips = 0; flips < 4; ++flips) {
        const uint32_t span = random() % 2 == 0 ? 40 : static_cast<uint32_t>(page->GetDataSize());
        page->GetData()[random() % span] = static_cast<uint8_t>(random());
      }
      page->SetDirty(true);
    }
    pages.ApplySessionPages(kSession);

    for (TQVXBlobRef ref : refs) {
      for (uint16_t item_no : {ref.ItemNo, TQVXBlobRef::kAmbiguousItemNo}) {
        try {
          TQVXCachedBlob blob;
          blobs.ReadBlob(kSession, blob, {ref.PageNo, item_no});
          TQVXBlobRef doomed{ref.PageNo, item_no};
          blobs.DeleteBlob(kSession, doomed);
        } catch (const EQVXException&) {
        }
        pages.CancelSessionPages(kSession);
      }
    }
    try {
      TQVXFetchRequest request;
      request.Mode = gmNext;
      request.BOF = 1;
      request.Buffer = buffer.data();
      for (int steps = 0; steps < 100; ++steps) {
        records.FetchRecord(kSession, request);
        if (request.Result != frOK) break;
      }
    } catch (const EQVXException&) {
    }
  }
}

}  // namespace
}  // namespace qvx
