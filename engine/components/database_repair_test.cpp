// The database repair: a file left marked by an interrupted commit is repaired when the person
// (or OnNeedRepair) says yes, keeping every row; an Abort in the wait dialog leaves the file as
// it was; an old-format file is converted after a notice.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx::testing {
namespace {

constexpr std::streamoff kRepairStateOffset = 42;
constexpr std::streamoff kRepairVersionOffset = 18;

std::string RepairFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool RepairFileExists(const std::string& path) {
  return std::ifstream(path).good();
}

void PatchFile(const std::string& path, std::streamoff offset, const void* bytes, size_t count) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

class DatabaseRepairTest : public ShipDataTest {
 protected:
  DatabaseRepairTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    ShipDataTest::SetUp();
    TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.Open();
    for (int unit = 1; unit <= 40; ++unit) {
      measured.Insert();
      measured.FieldByName("SampleID").SetAsInteger(1);
      measured.FieldByName("UnitNo").SetAsInteger(unit);
      measured.FieldByName("Iron").SetAsFloat(40.0 + unit);
      measured.Post();
    }
    measured.Close();
    ship_db_->Close();
  }

  // What a writer killed in the middle of a commit leaves: the header's state says committing.
  void MarkInterruptedCommit() {
    const uint8_t committing = 1;
    PatchFile(ShipDataPath(), kRepairStateOffset, &committing, 1);
  }

  int64_t MeasuredRows() {
    TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.Open();
    return measured.RecordCount();
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(DatabaseRepairTest, AnInterruptedCommitIsRepairedWhenOnNeedRepairSaysYes) {
  MarkInterruptedCommit();
  int asked = 0;
  ship_db_->SetOnNeedRepair([&](TQVXDatabase&, bool& do_repair) {
    ++asked;
    do_repair = true;
  });
  ship_db_->Open();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(MeasuredRows(), 40);
  EXPECT_TRUE(RepairFileExists(ShipDataPath() + ".bak"));
  EXPECT_FALSE(RepairFileExists(ShipDataPath() + ".tmp"));
  // What the repair did follows it, and stays in the log beside the ".bak".
  const std::string outcome =
      "The database was repaired. The file as it was is kept as \"" + ShipDataPath() +
      ".bak\".\r\n\r\nRecords copied:\r\n  ShipEngine: 0 records\r\n  SampleData: 0 records\r\n"
      "  MeasuredData: 40 records\r\n\r\nThe work of the last save that was interrupted may be incomplete: "
      "please check the most recent entries.\r\nThe repair's log is in \"" +
      ShipDataPath() + ".log\".\r\n";
  EXPECT_EQ(dialogs_.Prompts(),
            (std::vector<std::string>{"wait:Repairing Database...", "wait closed", "warn:" + outcome}));
  const std::string kept = RepairFileBytes(ShipDataPath() + ".log");
  EXPECT_EQ(kept, outcome.substr(0, outcome.find("The repair's log is in")));
  // The repaired file opens cleanly.
  ship_db_->Close();
  ship_db_->Open();
  EXPECT_EQ(asked, 1);
}

TEST_F(DatabaseRepairTest, AnAbortLeavesTheFileAsItWasAndShowsTheLog) {
  MarkInterruptedCommit();
  const std::string before = RepairFileBytes(ShipDataPath());
  // A work file left by an earlier repair is replaced.
  std::ofstream(ShipDataPath() + ".tmp") << "left over";
  dialogs_.AnswerYesNo(true);
  dialogs_.CancelWaitAt(0);
  ship_db_->Open();
  ship_db_->Close();
  ASSERT_GE(dialogs_.Prompts().size(), 4u);
  EXPECT_EQ(dialogs_.Prompts()[0],
            "question:Database file was not correctly closed last time. Do you want to repair it?");
  EXPECT_EQ(dialogs_.Prompts().back(), "warn:Terminated by User.\r\n");
  for (const char* left : {".tmp", ".src", ".bak.new", ".bak", ".log"}) {
    EXPECT_FALSE(RepairFileExists(ShipDataPath() + left)) << left;
  }
  EXPECT_EQ(RepairFileBytes(ShipDataPath()), before);
}

TEST_F(DatabaseRepairTest, AnOldFormatFileIsConvertedAfterANotice) {
  MarkInterruptedCommit();
  const uint64_t old_version = std::bit_cast<uint64_t>(2.5);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(old_version >> (8 * i));
  PatchFile(ShipDataPath(), kRepairVersionOffset, bytes, sizeof(bytes));
  ship_db_->SetSilentMode(false);
  ship_db_->Open();
  ASSERT_FALSE(dialogs_.Prompts().empty());
  EXPECT_EQ(dialogs_.Prompts()[0].rfind("inform:Database file you are opening is of old format.", 0), 0u);
  EXPECT_EQ(MeasuredRows(), 40);
}

// The databases on an in-memory file system whose calls can be made to fail.
class DatabaseRepairFaultTest : public ShipDataTest {
 protected:
  DatabaseRepairFaultTest() : settings_(rtl::FormatSettings::Invariant()) {}
  rtl::FileSystem* FileSystemForTest() override { return &files_; }

  rtl::TestFileSystem files_;
  rtl::ScopedFormatSettings settings_;
};

TEST_F(DatabaseRepairFaultTest, AFailedRenamePutsTheOriginalBack) {
  ship_db_->Close();
  const std::string before = files_.Contents(ShipDataPath());
  files_.ResetCallCounts();
  // The first rename puts the copy of the original in place as ".bak"; the second, of the
  // repaired file onto the original, fails.
  files_.InjectFault(rtl::FileOperation::Rename, 2, rtl::FileFault::Error(EIO));
  std::string log;
  EXPECT_THROW(ship_db_->RepairDatabase(log), std::exception);
  ASSERT_TRUE(files_.FileExists(ShipDataPath()));
  EXPECT_EQ(files_.Contents(ShipDataPath()), before);
  // The copy of the original kept before the last rename is the original too.
  EXPECT_EQ(files_.Contents(ShipDataPath() + ".bak"), before);
  for (const char* leftover : {".tmp", ".src", ".bak.new"}) {
    EXPECT_FALSE(files_.FileExists(ShipDataPath() + leftover)) << leftover;
  }
  ship_db_->Open();
  TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  engines.Open();
  EXPECT_EQ(engines.RecordCount(), 0);
}

TEST_F(DatabaseRepairFaultTest, ARepairThatFailsWhileOpeningRaises20238AndKeepsTheFile) {
  ship_db_->Close();
  // What a writer killed in the middle of a commit leaves: the header's state says committing.
  std::string marked = files_.Contents(ShipDataPath());
  marked[static_cast<size_t>(kRepairStateOffset)] = 1;
  files_.WriteFile(ShipDataPath(), marked);
  ship_db_->SetOnNeedRepair([](TQVXDatabase&, bool& do_repair) { do_repair = true; });
  files_.ResetCallCounts();
  // The first rename puts the copy of the original in place as ".bak"; the second, of the
  // repaired file onto the original, fails.
  files_.InjectFault(rtl::FileOperation::Rename, 2, rtl::FileFault::Error(EIO));
  try {
    ship_db_->Open();
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 20238) << error.what();
  }
  EXPECT_FALSE(ship_db_->Connected());
  EXPECT_EQ(files_.Contents(ShipDataPath()), marked);
  EXPECT_EQ(files_.Contents(ShipDataPath() + ".bak"), marked);
}

}  // namespace
}  // namespace qvx::testing
