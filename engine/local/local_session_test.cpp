// Local sessions and the shared database list: who shares a database data object, when objects
// are made and freed, and the session's errors.
#include "engine/local/local_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/local/testing/engine_room_test_support.h"
#include "engine/memory/memory_database_data.h"
#include "engine/memory/temporary_database_data.h"

namespace qvx {
namespace {

using testing::CreateEngineDatabase;
using testing::CreateEnginesTable;
using testing::EngineCursor;
using testing::EngineErrorOf;
using testing::kEnginesTable;
using testing::MakeSession;
using testing::TempFolder;

// Each test gets a temporary folder in which SetUp has made fleet.qvx with the Engines table, and
// a list_ of its own; list_.Count() always includes the MEMORY and TEMP objects, so one open file
// makes it 3.
class LocalSessionTest : public ::testing::Test {
 protected:
  // CreateEngineDatabase works through a list of its own and disconnects, so list_ holds no object
  // for the file when a test begins.
  void SetUp() override { CreateEngineDatabase(rtl::PosixFileSystem(), path_); }

  TempFolder folder_;
  // folder_ is declared above path_ and is therefore constructed first; this initializer depends
  // on that order.
  std::string path_ = folder_.File("fleet.qvx");
  TQVXDatabaseDataList list_{rtl::PosixFileSystem()};
};

TEST_F(LocalSessionTest, OneFileUnderOneSessionNameSharesOneObject) {
  // The symbolic link gives a third spelling that resolves to the same file.
  ASSERT_EQ(symlink(path_.c_str(), folder_.File("vessel.qvx").c_str()), 0);
  auto first = MakeSession(list_, "Fleet", path_, "Default");
  first->SetConnected(true);
  ASSERT_NE(first->DatabaseData(), nullptr);
  EXPECT_EQ(first->DatabaseName(), "Fleet");
  // Other spellings of the same file, and the session name in other letter case.
  const std::string folder = folder_.File("");
  // With folder "/tmp/x1/", rfind starts before the trailing slash and finds index 4, giving
  // "x1/"; the second spelling becomes "/tmp/x1/../x1/fleet.qvx".
  const std::string folder_name = folder.substr(folder.rfind('/', folder.size() - 2) + 1);
  for (const std::string& spelling :
       std::vector<std::string>{folder_.File("./fleet.qvx"), folder + "../" + folder_name + "fleet.qvx",
                                folder_.File("vessel.qvx")}) {
    // The database name differs and the session name differs only in case, yet the same object is
    // expected, so the match goes by the file and by the session name without regard to case.
    auto other = MakeSession(list_, "Other", spelling, "DEFAULT");
    other->SetConnected(true);
    EXPECT_EQ(other->DatabaseData(), first->DatabaseData()) << spelling;
    // Each other is destroyed at the end of its pass, while first keeps the shared object alive,
    // so the count stays at MEMORY, TEMP and one file.
    EXPECT_EQ(list_.Count(), 3);
  }
  // Under another session name the file gets a second object, whose open this process refuses
  // while the first holds the file.
  auto stranger = MakeSession(list_, "Fleet", path_, "Engineering");
  // The second object under "Engineering" fails to open the file while first's object holds it.
  EXPECT_EQ(EngineErrorOf([&] { stranger->SetConnected(true); }).NativeError(), 10472);
  EXPECT_FALSE(stranger->IsConnected());
  // The refused connect leaves no object behind in the list.
  EXPECT_EQ(list_.Count(), 3);
  first->SetConnected(false);
  // The sessions of the loop have already disconnected in their destructors, so first is the last
  // session and its disconnect frees the object.
  EXPECT_EQ(list_.Count(), 2);
  stranger->SetConnected(true);
  EXPECT_NE(stranger->DatabaseData(), nullptr);
}

TEST_F(LocalSessionTest, AnOpenFileRemovedUnderItsNameIsStillKnownByItsPath) {
  // Opened under one spelling, then removed: a name without a file is compared by its canonical
  // path, which the open object's spelling resolves to as well.
  auto first = MakeSession(list_, "Fleet", folder_.File("./fleet.qvx"), "Default");
  first->SetConnected(true);
  // The file is removed while its object stays open.
  ASSERT_EQ(unlink(path_.c_str()), 0);
  auto same = MakeSession(list_, "Other", path_, "DEFAULT");
  same->SetConnected(true);
  EXPECT_EQ(same->DatabaseData(), first->DatabaseData());
  // The plain path has no file any more; it is compared by its canonical path and still finds
  // first's object.
  EXPECT_EQ(list_.Count(), 3);
  auto stranger = MakeSession(list_, "Fleet", path_, "Engineering");
  EXPECT_EQ(EngineErrorOf([&] { stranger->SetConnected(true); }).NativeError(), 10472);
  EXPECT_EQ(list_.Count(), 3);
}

// Names that differ only in letter case are two files here, each with its own object, so the count
// is MEMORY, TEMP and two.
TEST_F(LocalSessionTest, NamesDifferingInCaseAreTwoFiles) {
  const std::string upper = folder_.File("FLEET.qvx");
  CreateEngineDatabase(rtl::PosixFileSystem(), upper);
  auto lower_session = MakeSession(list_, "Fleet", path_);
  auto upper_session = MakeSession(list_, "Fleet", upper);
  lower_session->SetConnected(true);
  upper_session->SetConnected(true);
  EXPECT_NE(lower_session->DatabaseData(), upper_session->DatabaseData());
  EXPECT_EQ(list_.Count(), 4);
}

TEST_F(LocalSessionTest, TheLastSessionFreesAFileButMemoryAndTempStay) {
  {
    auto memory = MakeSession(list_, "MEMORY", "");
    memory->SetConnected(true);
    EXPECT_EQ(memory->DatabaseData(), &list_.MemoryDatabase());
    CreateEnginesTable(*memory, "Shifts");
    // Disconnecting the last MEMORY session keeps the memory object and its table.
    memory->SetConnected(false);
    auto temp = MakeSession(list_, "TEMP", "");
    temp->SetConnected(true);
    EXPECT_EQ(temp->DatabaseData(), &list_.TemporaryDatabase());
  }
  EXPECT_EQ(list_.Count(), 2);
  // The memory table outlived its session.
  auto memory = MakeSession(list_, "MEMORY", "");
  memory->SetConnected(true);
  EXPECT_TRUE(memory->TableExists("Shifts"));
  // FreeIfUnused keeps MEMORY and TEMP even with no sessions attached, and the table survives.
  list_.FreeIfUnused(list_.MemoryDatabase());
  list_.FreeIfUnused(list_.TemporaryDatabase());
  EXPECT_EQ(list_.Count(), 2);
  EXPECT_TRUE(memory->TableExists("Shifts"));

  auto first = MakeSession(list_, "Fleet", path_);
  auto second = MakeSession(list_, "Fleet", path_);
  first->SetConnected(true);
  second->SetConnected(true);
  EXPECT_EQ(list_.Count(), 3);
  first->SetConnected(false);
  // second still holds the file, so first's disconnect frees nothing.
  EXPECT_EQ(list_.Count(), 3);
  second->SetConnected(false);
  EXPECT_EQ(list_.Count(), 2);
}

// The cases run in order on one session, which is unconnected until the last case.
TEST_F(LocalSessionTest, SessionErrors) {
  auto session = MakeSession(list_, "Fleet", path_);
  std::vector<std::string> names;
  struct Case {
    const char* what;
    std::function<void()> action;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"table names unconnected", [&] { session->GetTableNames(names); }, 20354},
      {"table exists unconnected", [&] { session->TableExists(kEnginesTable); }, 20354},
      {"commit without a transaction", [&] { session->Commit(false); }, 20229},
      {"rollback without a transaction", [&] { session->Rollback(); }, 20229},
      {"create an open database", [&] { session->CreateDatabase(); }, 20092},
  };
  for (const Case& c : cases) {
    // 20092 needs the file open under this session name, so the session connects only for this
    // case.
    if (c.error == 20092) session->SetConnected(true);
    EXPECT_EQ(EngineErrorOf(c.action).NativeError(), c.error) << c.what;
  }
  // "ENGINES" finds the table named "Engines", while GetTableNames returns its stored spelling.
  EXPECT_TRUE(session->TableExists("ENGINES"));
  session->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{kEnginesTable});
}

TEST_F(LocalSessionTest, ALaterSessionMustGiveTheFilesPassword) {
  const std::string locked = folder_.File("locked.qvx");
  {
    auto creator = MakeSession(list_, "Locked", locked);
    creator->GetPassword().Password = "Kiel Canal";
    // The file is written with this password, and the session stays unconnected when it goes out
    // of scope.
    creator->CreateDatabase();
  }
  auto first = MakeSession(list_, "Locked", locked);
  first->GetPassword().Password = "Kiel Canal";
  // first opens the file and so sets the password that later sessions are checked against.
  first->SetConnected(true);
  auto second = MakeSession(list_, "Locked", locked);
  second->GetPassword().Password = "Suez";
  // second attaches to the object first opened and then fails the password check.
  const EQVXException error = EngineErrorOf([&] { second->SetConnected(true); });
  EXPECT_EQ(error.NativeError(), 20298);
  // The session stays attached; its caller disconnects it.
  EXPECT_TRUE(second->IsConnected());
  second->SetConnected(false);
  auto third = MakeSession(list_, "Locked", locked);
  third->GetPassword().Password = "Kiel Canal";
  third->SetConnected(true);
  // After the failed try the object is unchanged, and the right password shares it.
  EXPECT_EQ(third->DatabaseData(), first->DatabaseData());
}

TEST_F(LocalSessionTest, TransactionsCommitAndRollBack) {
  auto session = MakeSession(list_, "Fleet", path_);
  session->SetConnected(true);
  EngineCursor engines(*session);
  engines.Open();
  session->StartTransaction();
  ASSERT_EQ(engines.Insert({1, "", 500}), 0);
  session->Rollback();
  EXPECT_FALSE(session->InTransaction());
  // The rollback drops the insert on the open cursor.
  EXPECT_EQ(engines->GetRecordCount(), 0);
  session->StartTransaction();
  ASSERT_EQ(engines.Insert({2, "", 500}), 0);
  session->Commit(true);
  EXPECT_EQ(engines->GetRecordCount(), 1);
}

TEST_F(LocalSessionTest, TheTransactionGuardRollsBackWhatItDidNotCommit) {
  auto session = MakeSession(list_, "Fleet", path_);
  session->SetConnected(true);
  EngineCursor engines(*session);
  engines.Open();
  // The guard opens a transaction for each call; the flags choose whether to commit and whether to
  // throw before the commit.
  auto insert = [&](int32_t id, bool commit, bool fail) {
    TQVXSessionTransaction transaction(*session);
    EXPECT_TRUE(session->InTransaction());
    EXPECT_EQ(engines.Insert({id, "", 500}), 0);
    if (fail) throw std::runtime_error("ME PORT");
    if (commit) transaction.Commit(true);
  };
  // No Commit: the guard's destructor rolls the transaction back.
  insert(1, false, false);
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(engines->GetRecordCount(), 0);
  // The throw leaves the scope before the commit, so the insert of engine 2 is rolled back as
  // well.
  EXPECT_THROW(insert(2, true, true), std::runtime_error);
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(engines->GetRecordCount(), 0);
  // Only engine 3 is committed, so the count becomes 1.
  insert(3, true, false);
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(engines->GetRecordCount(), 1);
}

TEST_F(LocalSessionTest, AConnectIsUndoneWhenItsScopeFails) {
  auto session = MakeSession(list_, "Fleet", path_);
  auto connect = [&](bool fail) {
    // The guard is set up before SetConnected so that a failing connect is undone as well.
    TQVXConnectUndo undo(*session);
    session->SetConnected(true);
    if (fail) throw std::runtime_error("ME PORT");
    undo.Dismiss();
  };
  // The throw comes after a successful connect, which the guard then disconnects.
  EXPECT_THROW(connect(true), std::runtime_error);
  EXPECT_FALSE(session->IsConnected());
  connect(false);
  EXPECT_TRUE(session->IsConnected());
}

}  // namespace
}  // namespace qvx
