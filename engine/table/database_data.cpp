#include "engine/table/database_data.h"

#include <algorithm>
#include <exception>

#include "engine/storage/page_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "platform/rtl/collation.h"

namespace qvx {

namespace {

bool IsPlain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

}  // namespace

bool SameTableName(std::string_view a, std::string_view b) {
  // The name a table is looked up by is mostly the name it was made with.
  if (a == b) return true;
  // Most names of a list differ from the one sought in their last character (drawn names do in
  // their drawn part): a plain last character on both sides is the last the collator weighs,
  // and two of them that differ beyond case settle it.
  if (!a.empty() && !b.empty() && IsPlain(a.back()) && IsPlain(b.back()) &&
      AsciiUpper(a.back()) != AsciiUpper(b.back()))
    return false;
  // Over a plain common start, the first plain characters that differ beyond case settle it as
  // well, and so does a plain character that only one of two names goes on with.
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (!IsPlain(a[i]) || !IsPlain(b[i])) return rtl::AnsiSameText(a, b);
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  if (a.size() == b.size()) return true;
  const char next = a.size() > common ? a[common] : b[common];
  return IsPlain(next) ? false : rtl::AnsiSameText(a, b);
}

TQVXDatabaseData::TQVXDatabaseData(std::string name) : name_(std::move(name)) {}

TQVXDatabaseData::~TQVXDatabaseData() {
  FreeTables();
}

void TQVXDatabaseData::FreeTables() noexcept {
  // Each table is taken out of the list before it goes, so nothing sees a half-freed table.
  while (!tables_.empty()) {
    std::unique_ptr<TQVXTableData> table = std::move(tables_.back());
    tables_.pop_back();
    table.reset();
  }
}

void TQVXDatabaseData::ConnectSession(TQVXBaseSession& session) {
  TQVXDatabaseLock lock(*this);
  sessions_.push_back(&session);
  session.SetSessionID(0);
  session.SetDatabaseName(name_);
  session.SetReadOnly(read_only_ != 0);
}

void TQVXDatabaseData::DisconnectSession(TQVXBaseSession& session) {
  TQVXDatabaseLock lock(*this);
  std::erase(sessions_, &session);
}

void TQVXDatabaseData::GetTableNames(std::vector<std::string>& names) {
  TQVXDatabaseLock lock(*this);
  for (const auto& table : tables_) names.push_back(table->TableName());
}

TQVXTableData* TQVXDatabaseData::FindTableData(const TQVXCursor& cursor) {
  TQVXDatabaseLock lock(*this);
  // A table is mostly sought by the very name it was made with, and every open of every
  // statement seeks its tables: the list is passed over for that name first, byte for byte.
  // Names of a list never match one another, so the table found so is the one the collator finds.
  const std::string& name = cursor.TableName();
  for (const auto& table : tables_) {
    if (table->TableName() == name) return table.get();
  }
  for (const auto& table : tables_) {
    if (SameTableName(table->TableName(), name)) return table.get();
  }
  return nullptr;
}

TQVXTableData& TQVXDatabaseData::GetTableData(TQVXCursor& cursor) {
  TQVXDatabaseLock lock(*this);
  if (TQVXTableData* table = FindTableData(cursor)) return *table;
  return CreateTableData(cursor);
}

void TQVXDatabaseData::Commit(int32_t session_id, bool) {
  TQVXDatabaseLock lock(*this);
  if (page_manager_ != nullptr) page_manager_->ApplySessionPages(session_id);
}

void TQVXDatabaseData::Rollback(int32_t session_id) {
  TQVXDatabaseLock lock(*this);
  // The tables read their counters again even when giving pages back failed: otherwise they
  // would keep the rolled-back records in their counts and the next commit would store them.
  std::exception_ptr failure;
  try {
    if (page_manager_ != nullptr) page_manager_->CancelSessionPages(session_id);
  } catch (...) {
    failure = std::current_exception();
  }
  for (const auto& table : tables_) {
    try {
      table->AfterRollback(session_id);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

bool TQVXDatabaseData::TableExists(const std::string& table_name) {
  TQVXDatabaseLock lock(*this);
  return HasTableNamed(table_name);
}

bool TQVXDatabaseData::HasTableNamed(std::string_view table_name) {
  return std::any_of(tables_.begin(), tables_.end(),
                     [&](const auto& table) { return SameTableName(table->TableName(), table_name); });
}

TQVXTableData& TQVXDatabaseData::AppendTable(std::unique_ptr<TQVXTableData> table) {
  TQVXDatabaseLock lock(*this);
  tables_.push_back(std::move(table));
  return *tables_.back();
}

std::unique_ptr<TQVXTableData> TQVXDatabaseData::DetachTable(TQVXTableData& table) {
  TQVXDatabaseLock lock(*this);
  for (auto it = tables_.begin(); it != tables_.end(); ++it) {
    if (it->get() == &table) {
      std::unique_ptr<TQVXTableData> owned = std::move(*it);
      tables_.erase(it);
      return owned;
    }
  }
  return nullptr;
}

}  // namespace qvx
