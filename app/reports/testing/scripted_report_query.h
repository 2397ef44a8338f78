/*
 * Rows given by Answer are looked up by exact SQL text on each Open, copied into the current
 * result and read a record at a time through FieldText. Statements keeps every opened text in
 * order, so a test can check what a report ran.
 */
#pragma once
// TScriptedReportQuery: a report query over rows a test gives for each SQL text. Every text the
// report runs is recorded; a text with no rows given opens empty.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/reports/report_query.h"
#include "platform/rtl/exception.h"

namespace app::testing {

using TScriptedRow = std::map<std::string, std::string, std::less<>>;

class TScriptedReportQuery final : public TReportQuery {
 public:
  void Answer(const std::string& sql, std::vector<TScriptedRow> rows) { answers_[sql] = std::move(rows); }
  const std::vector<std::string>& Statements() const { return statements_; }

  void SetSQL(const std::string& text) override { sql_ = text; }
  // Open records the text even without an answer and starts at the first row; copying the rows
  // lets the same text be opened again from the start.
  void Open() override {
    statements_.push_back(sql_);
    const auto found = answers_.find(sql_);
    rows_ = found == answers_.end() ? std::vector<TScriptedRow>() : found->second;
    at_ = 0;
    open_ = true;
  }
  void Close() override { open_ = false; }
  // A query never opened, or closed, is always at its end.
  bool Eof() override { return !open_ || at_ >= rows_.size(); }
  void Next() override { ++at_; }
  int64_t RecordCount() override { return static_cast<int64_t>(rows_.size()); }
  std::string FieldText(std::string_view name) override {
    // Reading past the last row or a field the row lacks throws instead of giving empty text, so a
    // report reading an unselected column fails its test.
    if (Eof()) throw rtl::Exception("No current record");
    const auto found = rows_[at_].find(name);
    if (found == rows_[at_].end()) throw rtl::Exception("Field '" + std::string(name) + "' not found");
    return found->second;
  }

 private:
  std::map<std::string, std::vector<TScriptedRow>> answers_;
  std::vector<std::string> statements_;
  std::string sql_;
  std::vector<TScriptedRow> rows_;
  size_t at_ = 0;
  bool open_ = false;
};

}  // namespace app::testing
