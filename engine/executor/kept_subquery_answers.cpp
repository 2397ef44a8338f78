/*
 * Keeps correlated subquery answers from one statement to the next, per database, under a binding
 * string and then under the outer row's key, each binding valid only for the table state captured
 * by StateOf. Find and Keep both compare the caller's state with the binding's and drop the
 * binding when they differ, so an answer read under an older state is never returned. Keep charges
 * bytes_ only for what it adds, and Drop takes back the same amounts.
 */
#include "engine/executor/kept_subquery_answers.h"

#include <memory>

#include "engine/components/table_component.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/table/table_data.h"

namespace qvx {

std::optional<TQVXKeptSubqueryAnswers::TState> TQVXKeptSubqueryAnswers::StateOf(TQVXTable& table) {
  TQVXLocalCursor* cursor = table.Cursor();
  const TQVXTableData* data = cursor != nullptr ? cursor->AttachedTableData() : nullptr;
  // Another process may change the rows without the generation moving here; a table without
  // pages of its own is not watched by the count of commits.
  if (data == nullptr || data->RecordManager() == nullptr || data->PageManager() == nullptr ||
      data->SharedWithOtherProcesses())
    return std::nullopt;
  TState state;
  state.Walk = TQVXHeldWalkRecords::StateOf(*data, *cursor);
  state.Stamp = cursor->LocalSession().DatabaseList().ChangeStamp().Value();
  // Kept as a pointer: states compare the settings object's identity, so newly published settings
  // give an unequal state.
  state.Formats = &rtl::ThreadFormatSettings();
  return state;
}

TQVXKeptSubqueryAnswers& TQVXKeptSubqueryAnswers::Of(TQVXDatabase& database) {
  std::unique_ptr<TQVXDatabase::TStatementKeep>& slot = database.SubqueryAnswers();
  if (slot == nullptr) slot = std::make_unique<TQVXKeptSubqueryAnswers>();
  // The slot holds answers of this kind only.
  return static_cast<TQVXKeptSubqueryAnswers&>(*slot);
}

TQVXKeptSubqueryAnswers::TEntry* TQVXKeptSubqueryAnswers::Find(const std::string& binding,
                                                               const TState& state, const std::string& key) {
  const auto kept = bindings_.find(binding);
  if (kept == bindings_.end()) return nullptr;
  // An answer kept under a different state can never be returned again, so its bytes are released
  // at once.
  if (!(kept->second.State == state)) {
    Drop(kept);
    return nullptr;
  }
  const auto entry = kept->second.Entries.find(key);
  return entry != kept->second.Entries.end() ? &entry->second : nullptr;
}

void TQVXKeptSubqueryAnswers::Keep(const std::string& binding, const TState& state, const std::string& key,
                                   const TEntry& answer, int64_t byte_limit) {
  const bool first_row = answer.FirstRowKept;
  // An answer with neither part kept adds nothing worth storing.
  if (!answer.HasRowsKept && !first_row) return;
  auto kept = bindings_.find(binding);
  if (kept != bindings_.end() && !(kept->second.State == state)) {
    Drop(kept);
    kept = bindings_.end();
  }
  const TEntry* known = nullptr;
  if (kept != bindings_.end()) {
    const auto entry = kept->second.Entries.find(key);
    if (entry != kept->second.Entries.end()) known = &entry->second;
  }
  const int64_t binding_bytes = kBindingOverhead + static_cast<int64_t>(binding.size());
  const int64_t entry_bytes = kEntryOverhead + static_cast<int64_t>(key.size());
  const int64_t row_bytes = first_row ? answer.FirstRow.Bytes() : 0;
  // Only new parts are charged: the binding's overhead where the binding is absent, the entry's
  // where the key is absent, the row's where no row was kept. Example: binding present, new key of
  // 4 bytes, 50-byte row gives 0 + 164 + 50 = 214.
  int64_t bytes = (kept == bindings_.end() ? binding_bytes : 0) + (known == nullptr ? entry_bytes : 0) +
                  (known == nullptr || !known->FirstRowKept ? row_bytes : 0);
  if (bytes > byte_limit - bytes_) {
    Clear();
    kept = bindings_.end();
    // After Clear nothing remains, so every part is new and is counted again.
    bytes = binding_bytes + entry_bytes + row_bytes;
    // An answer larger than the whole limit is not kept, and the keep stays empty.
    if (bytes > byte_limit) return;
  }
  if (kept == bindings_.end()) {
    rtl::FormatSettingsSnapshot formats = rtl::DefaultFormatSettings();
    // Settings published since the state was taken: the answer may have read either.
    if (&*formats != state.Formats) return;
    kept = bindings_.emplace(binding, TBinding{state, std::move(formats), {}}).first;
  }
  TEntry& entry = kept->second.Entries[key];
  // Parts already kept are not overwritten, which matches the byte count above, where a kept row
  // adds nothing.
  if (answer.HasRowsKept && !entry.HasRowsKept) {
    entry.HasRows = answer.HasRows;
    entry.HasRowsKept = true;
  }
  if (first_row && !entry.FirstRowKept) {
    entry.FieldCount = answer.FieldCount;
    entry.FirstRowFound = answer.FirstRowFound;
    entry.FirstRow = answer.FirstRow;
    entry.FirstRowKept = true;
  }
  bytes_ += bytes;
}

size_t TQVXKeptSubqueryAnswers::EntryCount() const {
  size_t count = 0;
  for (const auto& [binding, kept] : bindings_) count += kept.Entries.size();
  return count;
}

void TQVXKeptSubqueryAnswers::Drop(std::unordered_map<std::string, TBinding>::iterator kept) {
  for (const auto& [key, entry] : kept->second.Entries)
    bytes_ -=
        kEntryOverhead + static_cast<int64_t>(key.size()) + (entry.FirstRowKept ? entry.FirstRow.Bytes() : 0);
  bytes_ -= kBindingOverhead + static_cast<int64_t>(kept->first.size());
  bindings_.erase(kept);
}

void TQVXKeptSubqueryAnswers::Clear() {
  bindings_.clear();
  bytes_ = 0;
}

}  // namespace qvx
