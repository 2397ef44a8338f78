#pragma once
// TQVXKeptSubqueryAnswers: what correlated subqueries answered, kept from one statement to the
// next with the database their queries use (TQVXDatabase::SubqueryAnswers), so that the same
// subquery text in a later statement, bound to outer columns of the same names and types, answers
// an outer row whose values it answered before without running.
//
// The answers are kept per binding: the subquery's text with the outer columns it found (their
// names as the text asks for them, their types and sizes), which fixes what every name of the
// text reads. They hold for one state of the one table the subquery reads: the table, the
// cursor's session and index, the records' generation (every change, rollback and reload moves
// it), the page manager's count of commits and rollbacks, the databases' change stamp, and the
// process-wide number and date settings that conversions in the text read (a change publishes new
// settings; the binding holds the ones its answers were read under, so their object stays unique). A
// lookup in another state drops the binding's answers. A table that another process shares, or
// one of a database without pages (whose tables may come and go unseen), gives no state: its
// answers are not kept.
//
// An entry holds the parts a subquery answers from without its result: whether it has rows and
// its first row. The keep counts the bytes its bindings and entries take; an answer that would
// pass the limit drops every answer kept, and is kept in their place where it fits alone.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/components/database_component.h"
#include "engine/executor/subquery_result_cache.h"
#include "engine/table/held_walk_records.h"
#include "platform/rtl/format_settings.h"

namespace qvx {

class TQVXTable;

class TQVXKeptSubqueryAnswers final : public TQVXDatabase::TStatementKeep {
 public:
  using TEntry = TQVXSubqueryResultCache::TEntry;

  // The state the answers read from table hold for (see above).
  struct TState {
    TQVXHeldWalkRecords::TState Walk;
    uint64_t Stamp = 0;
    const rtl::FormatSettings* Formats = nullptr;
    bool operator==(const TState&) const = default;
  };
  // The state of the open table as it stands; nullopt where no answer read from it is kept.
  static std::optional<TState> StateOf(TQVXTable& table);
  // The answers kept with database, made at the first call.
  static TQVXKeptSubqueryAnswers& Of(TQVXDatabase& database);

  // The entry of key (the outer columns' values) under binding in state; nullptr where none is
  // kept.
  TEntry* Find(const std::string& binding, const TState& state, const std::string& key);
  // Keeps the parts that answer holds (HasRows, FirstRow) for key under binding in state, beside
  // those kept for it before; byte_limit: the most all answers may take.
  void Keep(const std::string& binding, const TState& state, const std::string& key, const TEntry& answer,
            int64_t byte_limit);

  int64_t Bytes() const { return bytes_; }
  size_t EntryCount() const;

  // What a binding and an entry take beside their bytes, counted against the limit.
  static constexpr int64_t kBindingOverhead = 160;
  static constexpr int64_t kEntryOverhead = 160;

 private:
  struct TBinding {
    TState State;
    rtl::FormatSettingsSnapshot FormatsHeld;
    std::unordered_map<std::string, TEntry> Entries;
  };

  // Drops the answers of one binding (their state is gone), or of all.
  void Drop(std::unordered_map<std::string, TBinding>::iterator kept);
  void Clear();

  std::unordered_map<std::string, TBinding> bindings_;
  int64_t bytes_ = 0;
};

}  // namespace qvx
