#pragma once
// Test helpers for crash tests with an invariant that a half transaction breaks: the ship's
// cash ledger. Accounts hold balances; every transaction moves an amount from one account to
// another and records the move as one Ledger row, all in one commit. Moves are derived from the
// writer that made them and its running number, so a reader can tell a right row from a wrong
// or torn one and knows every balance the rows imply.
//
//   Accounts  Id (Integer, unique index ByAccount), Balance (Integer)
//   Ledger    MoveId (Integer, unique index ByMove), Writer, Seq, FromId, ToId, Amount (Integer),
//             Memo (BLOB, ZLIB) of a size that varies with the move, some small, some large.
//
// Each writer's moves carry Seq 1, 2, 3, ... and commit in that order, so the moves of a writer
// in a sound file are exactly 1 .. k.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/field_manager.h"
#include "engine/table/index.h"
#include "engine/table/index_manager.h"
#include "engine/table/local_blob_stream.h"
#include "engine/table/record_fields.h"
#include "platform/rtl/clock.h"

namespace qvx::testing {

inline constexpr const char* kAccounts = "Accounts";
inline constexpr const char* kLedger = "Ledger";
inline constexpr int32_t kLedgerAccounts = 6;
inline constexpr int32_t kOpeningBalance = 1000000;

struct LedgerMove {
  int32_t move_id = 0;
  int32_t writer = 0;
  int32_t seq = 0;
  int32_t from = 0;
  int32_t to = 0;
  int32_t amount = 0;
  std::vector<uint8_t> memo;
  bool operator==(const LedgerMove&) const = default;
};

inline uint32_t LedgerHash(int32_t writer, int32_t seq) {
  uint32_t h = static_cast<uint32_t>(writer) * 2654435761u ^ static_cast<uint32_t>(seq) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return h;
}

// The move a writer makes as its seq-th.
inline LedgerMove ExpectedMove(int32_t writer, int32_t seq) {
  const uint32_t h = LedgerHash(writer, seq);
  LedgerMove move;
  move.move_id = writer * 1000000 + seq;
  move.writer = writer;
  move.seq = seq;
  move.from = 1 + static_cast<int32_t>(h % kLedgerAccounts);
  move.to =
      1 + static_cast<int32_t>((h / kLedgerAccounts + static_cast<uint32_t>(move.from)) % kLedgerAccounts);
  if (move.to == move.from) move.to = move.from % kLedgerAccounts + 1;
  move.amount = 1 + static_cast<int32_t>((h >> 8) % 500);
  // Empty, small and large values (up to about two pages of 4 KiB after compression).
  const size_t size = (h >> 4) % 4 == 0 ? 0 : static_cast<size_t>((h >> 12) % 12000);
  move.memo.resize(size);
  uint32_t state = h | 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    move.memo[i] = (i % 3 == 0) ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>(seq);
  }
  return move;
}

// Creates the database file with both tables and the opening balances, and closes it.
inline void CreateLedgerDatabase(const std::string& path, rtl::FileSystem& file_system) {
  TQVXDiskDatabaseData database(path, file_system);
  database.SetConnectionLimit(16);
  database.CreateDatabase();
  TQVXBaseSession session;
  database.ConnectSession(session);
  {
    TQVXFieldDefs fields;
    AddFields(fields, {{"Id", qftInteger}, {"Balance", qftInteger}});
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ByAccount", {{"Id"}}, /*unique=*/true, /*primary=*/true);
    TestCursor cursor(session, kAccounts);
    database.GetTableData(cursor).CreateTable(cursor, fields, indexes, TQVXConstraintDefs{});
  }
  {
    TQVXFieldDefs fields;
    AddFields(fields, {{"MoveId", qftInteger},
                       {"Writer", qftInteger},
                       {"Seq", qftInteger},
                       {"FromId", qftInteger},
                       {"ToId", qftInteger},
                       {"Amount", qftInteger},
                       {"Memo", qftBlob}});
    TQVXFieldDef* memo = fields.GetFieldDef(6);
    memo->SetBlobCompressionAlgorithm(caZlib);
    memo->SetBlobCompressionLevel(1);
    memo->SetBlobBlockSize(4096);
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ByMove", {{"MoveId"}}, /*unique=*/true, /*primary=*/true);
    TestCursor cursor(session, kLedger);
    database.GetTableData(cursor).CreateTable(cursor, fields, indexes, TQVXConstraintDefs{});
  }
  database.DisconnectSession(session);
}

// What a reader finds in the file.
struct LedgerState {
  std::map<int32_t, int32_t> balances;  // account -> balance
  std::vector<LedgerMove> moves;        // in MoveId order
  // Moves per writer: the highest Seq, when the writer's moves are exactly 1 .. that.
  std::map<int32_t, int32_t> moves_of_writer;
};

// One session with a cursor on each table, driven as the local cursor drives them, table locks
// included.
class LedgerConnection {
 public:
  // Lock waits: as many tries as the local cursor makes, closer together.
  static constexpr int32_t kLockRetries = 18000;
  static constexpr uint32_t kLockDelay = 5;

  LedgerConnection(const std::string& path, rtl::FileSystem& file_system, bool multi_user)
      : file_system_(&file_system),
        database_(path, file_system),
        accounts_cursor_(session_, kAccounts),
        ledger_cursor_(session_, kLedger) {
    session_.SetMultiUser(multi_user);
    database_.ConnectSession(session_);
    try {
      accounts_ = Open(accounts_cursor_);
      ledger_ = Open(ledger_cursor_);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~LedgerConnection() { Close(); }
  LedgerConnection(const LedgerConnection&) = delete;
  LedgerConnection& operator=(const LedgerConnection&) = delete;

  TQVXDiskDatabaseData& Database() { return database_; }
  TQVXBaseSession& Session() { return session_; }
  bool NeedsRepair() const { return session_.NeedsRepair(); }
  TQVXDiskTableData& Accounts() { return *accounts_; }
  TQVXDiskTableData& Ledger() { return *ledger_; }
  TestCursor& AccountsCursor() { return accounts_cursor_; }
  TestCursor& LedgerCursor() { return ledger_cursor_; }

  // Gives every account its opening balance (a new file).
  void OpenAccounts() {
    Begin([&] {
      for (int32_t id = 1; id <= kLedgerAccounts; ++id) {
        TestCursor& cursor = accounts_cursor_;
        const TQVXFieldDefs& fields = accounts_->FieldManager()->FieldDefs();
        cursor.ClearRecord();
        std::memset(cursor.RecordBuffer(), 0xFF, static_cast<size_t>(fields.GetNullFlagsSize()));
        SetRecordFieldData(0, fields, &id, cursor.RecordBuffer());
        SetRecordFieldData(1, fields, &kOpeningBalance, cursor.RecordBuffer());
        if (!accounts_->InsertRecord(cursor)) throw EQVXException(20135, "account insert refused");
      }
    });
    CommitStaged();
  }

  // The writer's seq-th move, committed (flushed) in one transaction with both balances.
  void Move(int32_t writer, int32_t seq) {
    StageMove(writer, seq);
    CommitStaged();
  }

  // The move's changes in a transaction that CommitStaged ends; a failure rolls them back and
  // passes on.
  void StageMove(int32_t writer, int32_t seq) {
    const LedgerMove move = ExpectedMove(writer, seq);
    Begin([&] {
      AddToBalance(move.from, -move.amount);
      AddToBalance(move.to, move.amount);
      InsertMove(move);
    });
  }

  // Commits the transaction begun (durably unless flush is false); a failure rolls it back and
  // passes on.
  void CommitStaged(bool flush = true) {
    RollBackOnFailure([&] { database_.Commit(session_.SessionID(), flush); });
    session_.SetInTransaction(false);
  }

  // Reads both tables, in physical order and through their unique indexes, checks every
  // invariant and returns what it found. Any broken invariant is a test failure.
  LedgerState ReadAndCheck() {
    LedgerState state;
    const std::vector<std::vector<int32_t>> accounts = ReadIntegers(accounts_cursor_, *accounts_, -1);
    const std::vector<std::vector<int32_t>> accounts_by_key =
        ReadIntegers(accounts_cursor_, *accounts_, IndexID(*accounts_, "ByAccount"));
    std::vector<LedgerMove> moves = ReadMoves(-1);
    const std::vector<LedgerMove> moves_by_key = ReadMoves(IndexID(*ledger_, "ByMove"));
    CheckIndexes();

    EXPECT_EQ(accounts_->GetPhysicalRecordCount(&accounts_cursor_), static_cast<int64_t>(accounts.size()));
    EXPECT_EQ(ledger_->GetPhysicalRecordCount(&ledger_cursor_), static_cast<int64_t>(moves.size()));

    // The index sees the same rows as the pages, in key order.
    std::vector<std::vector<int32_t>> sorted_accounts = accounts;
    std::sort(sorted_accounts.begin(), sorted_accounts.end());
    EXPECT_EQ(accounts_by_key, sorted_accounts) << "account index and rows disagree";
    std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.move_id < b.move_id; });
    EXPECT_EQ(moves_by_key, moves) << "ledger index and rows disagree";

    EXPECT_EQ(accounts.size(), static_cast<size_t>(kLedgerAccounts));
    for (const auto& row : accounts) state.balances[row[0]] = row[1];
    std::map<int32_t, int64_t> implied;
    for (int32_t id = 1; id <= kLedgerAccounts; ++id) implied[id] = kOpeningBalance;
    std::map<int32_t, std::vector<int32_t>> seqs;
    for (const LedgerMove& move : moves) {
      EXPECT_EQ(move, ExpectedMove(move.writer, move.seq)) << "move " << move.move_id << " is not as written";
      implied[move.from] -= move.amount;
      implied[move.to] += move.amount;
      seqs[move.writer].push_back(move.seq);
    }
    int64_t total = 0;
    for (const auto& [id, balance] : state.balances) {
      EXPECT_EQ(balance, implied[id]) << "account " << id << " disagrees with the ledger";
      total += balance;
    }
    EXPECT_EQ(total, int64_t{kLedgerAccounts} * kOpeningBalance) << "money appeared or vanished";
    for (auto& [writer, list] : seqs) {
      std::sort(list.begin(), list.end());
      for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i], static_cast<int32_t>(i + 1)) << "writer " << writer << " has a gap";
      }
      state.moves_of_writer[writer] = list.empty() ? 0 : list.back();
    }
    state.moves = std::move(moves);
    return state;
  }

  // Reads every row of both tables, in physical and in key order, with every memo, and checks
  // nothing: what a reader meets is what the engine raises.
  void ReadEverything() {
    ReadAccounts();
    ReadLedger();
    ReadMoves(IndexID(*ledger_, "ByMove"));
  }
  // Every row of one table, in physical order, as ReadEverything reads it.
  void ReadAccounts() { ReadIntegers(accounts_cursor_, *accounts_, -1); }
  void ReadLedger() { ReadMoves(-1); }

 private:
  TQVXDiskTableData* Open(TestCursor& cursor) {
    auto* table = static_cast<TQVXDiskTableData*>(&database_.GetTableData(cursor));
    table->OpenTable(cursor);
    table->InitCursorLayout(cursor);
    cursor.AllocateBuffers(cursor.DataSize());
    return table;
  }

  void Close() noexcept {
    for (auto [table, cursor] :
         {std::pair{accounts_, &accounts_cursor_}, std::pair{ledger_, &ledger_cursor_}}) {
      if (table == nullptr || !cursor->IsOpen()) continue;
      try {
        table->CloseTable(*cursor);
      } catch (...) {
      }
    }
    try {
      database_.DisconnectSession(session_);
    } catch (...) {
    }
  }

  template <class Work>
  void Begin(Work&& work) {
    session_.SetInTransaction(true);
    RollBackOnFailure([&] {
      // The transaction-write lock on both tables first, always in this order: movers take
      // turns, and each reads balances no other mover is changing.
      if (database_.MultiUser()) {
        WaitForLock(*accounts_, ltTransactionWrite);
        WaitForLock(*ledger_, ltTransactionWrite);
      }
      work();
    });
  }

  template <class Step>
  void RollBackOnFailure(Step&& step) {
    try {
      step();
    } catch (...) {
      try {
        database_.Rollback(session_.SessionID());
      } catch (...) {
      }
      session_.SetInTransaction(false);
      throw;
    }
  }

  void WaitForLock(TQVXDiskTableData& table, TQVXTableLockType kind) {
    for (int32_t attempt = 0; attempt < kLockRetries; ++attempt) {
      if (attempt > 0) file_system_->GetClock().Sleep(kLockDelay);
      if (table.LockTable(session_.SessionID(), kind, 1, 0, false)) return;
    }
    throw EQVXException(20233, "table lock refused");
  }

  void AddToBalance(int32_t account, int32_t amount) {
    TestCursor& cursor = accounts_cursor_;
    const TQVXFieldDefs& fields = accounts_->FieldManager()->FieldDefs();
    cursor.SetIndexID(-1);
    cursor.First();
    for (;;) {
      const TQVXGetResult result = accounts_->GetRecord(cursor, gmNext);
      if (result != grOK)
        throw EQVXException(20214, "account %d not found (%d)", {account, static_cast<int32_t>(result)});
      int32_t id = 0;
      GetRecordFieldData(0, fields, &id, cursor.RecordBuffer());
      if (id != account) continue;
      int32_t balance = 0;
      GetRecordFieldData(1, fields, &balance, cursor.RecordBuffer());
      balance += amount;
      SetRecordFieldData(1, fields, &balance, cursor.RecordBuffer());
      if (!accounts_->UpdateRecord(cursor)) throw EQVXException(20138, "account update refused");
      return;
    }
  }

  void InsertMove(const LedgerMove& move) {
    TestCursor& cursor = ledger_cursor_;
    const TQVXFieldDefs& fields = ledger_->FieldManager()->FieldDefs();
    cursor.ClearRecord();
    std::memset(cursor.RecordBuffer(), 0xFF, static_cast<size_t>(fields.GetNullFlagsSize()));
    const int32_t values[] = {move.move_id, move.writer, move.seq, move.from, move.to, move.amount};
    for (int32_t field = 0; field < 6; ++field)
      SetRecordFieldData(field, fields, &values[field], cursor.RecordBuffer());
    std::unique_ptr<TQVXLocalBLOBStream> stream = ledger_->OpenBlob(cursor, true, 6, bomWrite);
    if (!move.memo.empty()) stream->WriteBuffer(move.memo.data(), static_cast<int32_t>(move.memo.size()));
    stream->SetModified(true);
    ledger_->StoreBlobStream(cursor, 6, *stream);
    stream.reset();
    if (!ledger_->InsertRecord(cursor)) throw EQVXException(20135, "move insert refused");
  }

  static int32_t IndexID(TQVXDiskTableData& table, const char* name) {
    const TQVXIndexDef* def = table.IndexManager()->IndexDefs().FindIndexDef(name);
    if (def == nullptr) throw EQVXException(20135, "no index %s", {std::string(name)});
    return def->ObjectID();
  }

  void CheckIndexes() {
    const int32_t session_id = session_.SessionID();
    accounts_->IndexManager()->GetIndex(IndexID(*accounts_, "ByAccount")).CheckIntegrity(session_id);
    ledger_->IndexManager()->GetIndex(IndexID(*ledger_, "ByMove")).CheckIntegrity(session_id);
  }

  // The integer fields of every row, through the index index_id (-1: physical order).
  std::vector<std::vector<int32_t>> ReadIntegers(TestCursor& cursor, TQVXDiskTableData& table,
                                                 int32_t index_id) {
    const TQVXFieldDefs& fields = table.FieldManager()->FieldDefs();
    std::vector<std::vector<int32_t>> rows;
    cursor.SetIndexID(index_id);
    cursor.First();
    for (;;) {
      const TQVXGetResult result = table.GetRecord(cursor, gmNext);
      if (result == grEOF) break;
      if (result != grOK)
        throw EQVXException(20214, "read failed with result %d", {static_cast<int32_t>(result)});
      std::vector<int32_t>& row = rows.emplace_back();
      for (int32_t field = 0; field < fields.GetCount(); ++field) {
        if (fields.GetFieldDef(field)->FieldType() != qftInteger) continue;
        int32_t value = 0;
        GetRecordFieldData(field, fields, &value, cursor.RecordBuffer());
        row.push_back(value);
      }
      table.ReleaseRecordBlobs(cursor.RecordBuffer());
    }
    cursor.SetIndexID(-1);
    return rows;
  }

  std::vector<LedgerMove> ReadMoves(int32_t index_id) {
    TestCursor& cursor = ledger_cursor_;
    const TQVXFieldDefs& fields = ledger_->FieldManager()->FieldDefs();
    std::vector<LedgerMove> moves;
    cursor.SetIndexID(index_id);
    cursor.First();
    for (;;) {
      const TQVXGetResult result = ledger_->GetRecord(cursor, gmNext);
      if (result == grEOF) break;
      if (result != grOK)
        throw EQVXException(20214, "read failed with result %d", {static_cast<int32_t>(result)});
      LedgerMove& move = moves.emplace_back();
      int32_t* targets[] = {&move.move_id, &move.writer, &move.seq, &move.from, &move.to, &move.amount};
      for (int32_t field = 0; field < 6; ++field)
        GetRecordFieldData(field, fields, targets[field], cursor.RecordBuffer());
      move.memo = ReadMemo(cursor);
    }
    cursor.SetIndexID(-1);
    return moves;
  }

  std::vector<uint8_t> ReadMemo(TestCursor& cursor) {
    // The cursor reads a BLOB under the table's read lock.
    const bool multi_user = database_.MultiUser();
    if (multi_user && !ledger_->LockTable(session_.SessionID(), ltRead, kLockRetries, kLockDelay, true)) {
      throw EQVXException(20214, "BLOB read lock refused");
    }
    std::vector<uint8_t> memo;
    try {
      std::unique_ptr<TQVXLocalBLOBStream> stream = ledger_->OpenBlob(cursor, false, 6, bomRead);
      memo.resize(static_cast<size_t>(stream->GetSize()));
      stream->SetPosition(0);
      if (!memo.empty()) stream->ReadBuffer(memo.data(), static_cast<int32_t>(memo.size()));
    } catch (...) {
      ledger_->ReleaseRecordBlobs(cursor.RecordBuffer());
      if (multi_user) ledger_->UnlockTable(session_.SessionID(), ltRead, false);
      throw;
    }
    ledger_->ReleaseRecordBlobs(cursor.RecordBuffer());
    if (multi_user) ledger_->UnlockTable(session_.SessionID(), ltRead, false);
    return memo;
  }

  rtl::FileSystem* file_system_;
  TQVXDiskDatabaseData database_;
  TQVXBaseSession session_;
  TestCursor accounts_cursor_;
  TestCursor ledger_cursor_;
  TQVXDiskTableData* accounts_ = nullptr;
  TQVXDiskTableData* ledger_ = nullptr;
};

}  // namespace qvx::testing
