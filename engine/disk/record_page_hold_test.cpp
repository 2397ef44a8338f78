// The walks of a search read a page's records with the page held between their reads. What such a
// walk is shown equals what the same walk is shown without held pages (the page taken for each record),
// also when the table changes in the middle of the walk: a record of the held page updated or
// deleted by the walk's own session (committed at once or inside a transaction), the record just
// read deleted, a record added, another session's commit; on a plain and on an enciphered file.
// A cursor keeps the page of its last read for its next step in the same way, and a restricted
// cursor takes its hit from the read of its search that found it: its steps are shown what steps
// that take each page anew and read each hit again are shown, whatever of the same list changes
// between two steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/disk/disk_table_data.h"
#include "engine/disk/testing/disk_table_test_support.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/engine_options.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_fields.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace held_page_walk {
namespace {

using testing::AddFields;
using testing::DiskTableFixture;
using testing::TestCursor;

constexpr char kTable[] = "Readings";
constexpr int32_t kRows = 60;  // a few record pages of about twenty records
constexpr int32_t kChangeAt = 3;

// Passes every record and notes each one it is shown as "id=unit"; shown the record kChangeAt it
// first runs the change (once).
class NotingCondition : public TQVXRecordCondition {
 public:
  NotingCondition(const TQVXFieldDefs& fields, std::function<void()> change)
      : id_offset_(fields.GetFieldDef(0)->BufferOffset()),
        unit_offset_(fields.GetFieldDef(1)->BufferOffset()),
        unit_size_(fields.GetFieldDef(1)->BufferSize()),
        change_(std::move(change)) {}
  bool Evaluate(const uint8_t* record_buffer) override {
    const int32_t id = rtl::LoadLEInt32(record_buffer + id_offset_);
    const char* unit = reinterpret_cast<const char*>(record_buffer + unit_offset_);
    seen.push_back(std::to_string(id) + "=" +
                   std::string(unit, strnlen(unit, static_cast<size_t>(unit_size_))));
    if (id == kChangeAt && change_) std::exchange(change_, nullptr)();
    return true;
  }

  std::vector<std::string> seen;

 private:
  int32_t id_offset_;
  int32_t unit_offset_;
  int32_t unit_size_;
  std::function<void()> change_;
};

// A file with the table of kRows records (Id 1.., Unit "U<id>"), two sessions, and a cursor of
// each session beside the reading one to change the table with.
class ReadingsFile {
 public:
  ReadingsFile(rtl::FileSystem& file_system, const std::string& path, const TQVXPassword& password)
      : fixture_(file_system, path, false, password) {
    fixture_.NewSession();
    TQVXFieldDefs fields;
    AddFields(fields, {{"Id", qftInteger}, {"Unit", qftString, 200}});
    TQVXIndexDefs indexes;
    testing::AddIndexDef(indexes, "ById", {{"Id"}}, true);
    fixture_.Create(kTable, fields, indexes);
    reader_ = &fixture_.Open(kTable);
    TQVXBaseSession& session = fixture_.Session(0);
    session.SetInTransaction(true);
    for (int32_t id = 1; id <= kRows; ++id) Insert(*reader_, id);
    fixture_.Database().Commit(session.SessionID(), true);
    session.SetInTransaction(false);
    own_writer_ = &fixture_.Open(kTable);
    other_writer_ = &fixture_.Open(kTable, false, 1);
  }

  DiskTableFixture& F() { return fixture_; }
  TestCursor& Reader() { return *reader_; }
  TestCursor& OwnWriter() { return *own_writer_; }
  TestCursor& OtherWriter() { return *other_writer_; }
  TQVXDiskTableData& Table() { return fixture_.TableOf(*reader_); }

  void Insert(TestCursor& cursor, int32_t id) {
    fixture_.NewRecord(cursor);
    fixture_.Set(cursor, "Id", id);
    fixture_.SetText(cursor, "Unit", "U" + std::to_string(id));
    ASSERT_TRUE(Table().InsertRecord(cursor));
  }
  // Puts the cursor on the record with the id by plain steps.
  void Seek(TestCursor& cursor, int32_t id) {
    cursor.First();
    while (Table().GetRecord(cursor, gmNext) == grOK) {
      if (fixture_.Get<int32_t>(cursor, "Id") == id) return;
    }
    FAIL() << "no record " << id;
  }
  void Update(TestCursor& cursor, int32_t id, const std::string& unit) {
    Seek(cursor, id);
    fixture_.SetText(cursor, "Unit", unit);
    ASSERT_TRUE(Table().UpdateRecord(cursor));
  }
  void Delete(TestCursor& cursor, int32_t id) {
    Seek(cursor, id);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
  }

 private:
  DiskTableFixture fixture_;
  TestCursor* reader_;
  TestCursor* own_writer_;
  TestCursor* other_writer_;
};

struct MidWalkChange {
  const char* name;
  std::function<void(ReadingsFile&)> change;
  // An index walk is only met by changes that leave the index's entries as they are: one that
  // takes an entry from under the walk's place fails the walk, held pages or not.
  bool keeps_entries = false;
};

const std::vector<MidWalkChange>& Changes() {
  static const std::vector<MidWalkChange> changes = {
      {"nothing", [](ReadingsFile&) {}, true},
      {"own session updates a later record of the page",
       [](ReadingsFile& file) { file.Update(file.OwnWriter(), 5, "changed"); }, true},
      {"own session deletes a later record of the page",
       [](ReadingsFile& file) { file.Delete(file.OwnWriter(), 5); }},
      {"own session deletes the record just read",
       [](ReadingsFile& file) { file.Delete(file.OwnWriter(), kChangeAt); }},
      {"own session adds a record", [](ReadingsFile& file) { file.Insert(file.OwnWriter(), 500); }},
      {"own session changes the page inside a transaction",
       [](ReadingsFile& file) {
         file.F().Session(0).SetInTransaction(true);
         file.Update(file.OwnWriter(), 5, "in transaction");
         file.Delete(file.OwnWriter(), 6);
       }},
      {"own session deletes the record just read inside a transaction",
       [](ReadingsFile& file) {
         file.F().Session(0).SetInTransaction(true);
         file.Delete(file.OwnWriter(), kChangeAt);
       }},
      {"own session rolls a change of the page back",
       [](ReadingsFile& file) {
         TQVXBaseSession& session = file.F().Session(0);
         session.SetInTransaction(true);
         file.Update(file.OwnWriter(), 5, "rolled back");
         file.F().Database().Rollback(session.SessionID());
         session.SetInTransaction(false);
       }},
      {"another session updates a later record of the page",
       [](ReadingsFile& file) { file.Update(file.OtherWriter(), 5, "other session"); }, true},
  };
  return changes;
}

// A walk counts the records that pass or steps the cursor over them, in physical order or along
// the index from a range's start (an index walk that reads each record its entries name).
struct Walk {
  bool count;
  bool by_index;
};

// What the condition is shown by a walk of the reader, with the change made at kChangeAt, and how
// many records the walk counted. As the cursor's condition the walk holds pages; as the data set's
// record filter it does not (code from outside the engine runs between its reads), and is the
// oracle: each record read with its page taken anew.
std::pair<std::vector<std::string>, int64_t> WalkWithChange(ReadingsFile& file, Walk walk, bool holding,
                                                            const MidWalkChange& change) {
  TestCursor& reader = file.Reader();
  NotingCondition condition(file.F().Fields(reader), [&] { change.change(file); });
  if (holding) {
    reader.SetCondition(&condition);
  } else {
    reader.SetFilterRecordCallback(&condition);
  }
  // A range key is a record buffer as long as the cursor's keys.
  std::vector<uint8_t> range_start(
      static_cast<size_t>(std::max(file.Table().GetRecordBufferSize(), reader.KeySize())));
  if (walk.by_index) {
    const int32_t first_id = 1;
    SetRecordFieldData(0, file.F().Fields(reader), &first_id, range_start.data());
    reader.SetIndexID(file.F().IndexID(reader, "ById"));
    reader.SetRange(range_start.data(), nullptr, 1, 0, false, false);
  }
  reader.ResetFilterBitmap();
  const int64_t count =
      walk.count ? file.Table().GetRecordCount(reader) : file.F().Walk(reader, [](TestCursor&) {});
  reader.ClearRange();
  reader.SetIndexID(-1);
  reader.SetCondition(nullptr);
  reader.SetFilterRecordCallback(nullptr);
  reader.ResetFilterBitmap();
  TQVXBaseSession& session = file.F().Session(0);
  if (session.InTransaction()) {
    file.F().Database().Commit(session.SessionID(), true);
    session.SetInTransaction(false);
  }
  return {condition.seen, count};
}

TEST(RecordPageHold, AWalkIsShownWhatAWalkWithoutHeldPagesIsShownWhateverChangesInItsMiddle) {
  rtl::FakeClock clock;
  rtl::TestFileSystem file_system(clock);
  int32_t file_no = 0;
  for (const TQVXPassword& password : {TQVXPassword{}, TQVXPassword{"Sextant-42", 3}}) {
    for (const MidWalkChange& change : Changes()) {
      for (Walk kind : {Walk{true, false}, Walk{false, false}, Walk{true, true}, Walk{false, true}}) {
        if (kind.by_index && !change.keeps_entries) continue;
        SCOPED_TRACE(std::string(change.name) + (kind.count ? ", counted" : ", stepped") +
                     (kind.by_index ? " by index" : "") + (password.Password.empty() ? "" : ", enciphered"));
        const auto walk = [&](bool holding) {
          ReadingsFile file(file_system, "/fleet/readings" + std::to_string(++file_no) + ".qvx", password);
          return WalkWithChange(file, kind, holding, change);
        };
        const auto [expected, expected_count] = walk(false);
        ASSERT_GE(expected.size(), static_cast<size_t>(kChangeAt));
        const auto [seen, count] = walk(true);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(count, expected_count);
      }
    }
  }
}

// Passes the records whose id is not a multiple of four, so that a restricted cursor's search
// steps over records between its hits.
class SkippingCondition : public TQVXRecordCondition {
 public:
  explicit SkippingCondition(const TQVXFieldDefs& fields)
      : id_offset_(fields.GetFieldDef(0)->BufferOffset()) {}
  bool Evaluate(const uint8_t* record_buffer) override {
    return rtl::LoadLEInt32(record_buffer + id_offset_) % 4 != 0;
  }

 private:
  int32_t id_offset_;
};

// How a cursor steps: over every record, or restricted by a condition (whose kept search plan
// reads the records), in physical order or along the index from a range's start.
struct CursorSteps {
  bool restricted;
  bool by_index;
};

// What the reader's steps are shown ("id=unit" of each record it stands on), the change made once
// it stood on record kChangeAt, with the cursor's page kept between its steps or not and its
// search's hits read once or again.
std::vector<std::string> StepsWithChange(ReadingsFile& file, CursorSteps steps, bool page_held,
                                         bool hit_read_once, const MidWalkChange& change) {
  TQVXEngineOptions options;
  options.CursorRecordPageHeld = page_held;
  options.SearchHitReadOnce = hit_read_once;
  TQVXEngineHooks hooks;
  hooks.Options = &options;
  TQVXBaseSession& session = file.F().Session(0);
  session.SetEngineHooks(&hooks);
  TestCursor& reader = file.Reader();
  SkippingCondition condition(file.F().Fields(reader));
  if (steps.restricted) reader.SetCondition(&condition);
  std::vector<uint8_t> range_start(
      static_cast<size_t>(std::max(file.Table().GetRecordBufferSize(), reader.KeySize())));
  if (steps.by_index) {
    const int32_t first_id = 1;
    SetRecordFieldData(0, file.F().Fields(reader), &first_id, range_start.data());
    reader.SetIndexID(file.F().IndexID(reader, "ById"));
    reader.SetRange(range_start.data(), nullptr, 1, 0, false, false);
  }
  reader.ResetFilterBitmap();
  std::vector<std::string> seen;
  bool changed = false;
  file.F().Walk(reader, [&](TestCursor& cursor) {
    const int32_t id = file.F().Get<int32_t>(cursor, "Id");
    seen.push_back(std::to_string(id) + "=" + file.F().GetText(cursor, "Unit"));
    if (id >= kChangeAt && !changed) {
      changed = true;
      change.change(file);
    }
  });
  reader.ClearRange();
  reader.SetIndexID(-1);
  reader.SetCondition(nullptr);
  reader.ResetFilterBitmap();
  if (session.InTransaction()) {
    file.F().Database().Commit(session.SessionID(), true);
    session.SetInTransaction(false);
  }
  session.SetEngineHooks(nullptr);
  return seen;
}

TEST(RecordPageHold, ACursorKeepingItsPageIsShownWhatStepsTakingEachPageAnewAreShown) {
  rtl::FakeClock clock;
  rtl::TestFileSystem file_system(clock);
  int32_t file_no = 0;
  for (const TQVXPassword& password : {TQVXPassword{}, TQVXPassword{"Sextant-42", 3}}) {
    for (const MidWalkChange& change : Changes()) {
      for (CursorSteps kind : {CursorSteps{false, false}, CursorSteps{true, false}, CursorSteps{false, true},
                               CursorSteps{true, true}}) {
        if (kind.by_index && !change.keeps_entries) continue;
        SCOPED_TRACE(std::string(change.name) + (kind.restricted ? ", restricted" : ", every record") +
                     (kind.by_index ? " by index" : "") + (password.Password.empty() ? "" : ", enciphered"));
        const auto steps = [&](bool page_held, bool hit_read_once) {
          ReadingsFile file(file_system, "/fleet/steps" + std::to_string(++file_no) + ".qvx", password);
          return StepsWithChange(file, kind, page_held, hit_read_once, change);
        };
        const std::vector<std::string> expected = steps(false, false);
        ASSERT_GT(expected.size(), static_cast<size_t>(kChangeAt));
        EXPECT_EQ(steps(true, true), expected);
        EXPECT_EQ(steps(true, false), expected);
        EXPECT_EQ(steps(false, true), expected);
      }
    }
  }
}

}  // namespace
}  // namespace held_page_walk
}  // namespace qvx
