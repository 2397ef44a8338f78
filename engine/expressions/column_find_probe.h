#pragma once
// TQVXColumnFindProbe: a row passed through to a statement being built, noting whether any of
// the statement's column references found a column in it. A subquery built against its enclosing
// row with a probe learns whether it reads that row (it is correlated) without running.
//
// The rows further out (EnclosingSource) are either passed on as they are, so that a column found
// there is not noted, or probed as well, so that AnyFound covers every enclosing row: the first
// asks "does the statement read this row", the second "does it read any row outside itself".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/expressions/column_source.h"

namespace qvx {

class TQVXColumnFindProbe final : public TQVXColumnSource {
 public:
  enum class TFurtherOut : uint8_t { PassedOn, Probed };

  TQVXColumnFindProbe(TQVXColumnSource& row, TFurtherOut further_out)
      : row_(row), further_out_(further_out) {}
  TQVXColumnFindProbe(const TQVXColumnFindProbe&) = delete;
  TQVXColumnFindProbe& operator=(const TQVXColumnFindProbe&) = delete;

  // Whether a column was found in this row, or, where rows further out are probed, in one of them.
  bool AnyFound() const { return found_ || (enclosing_ != nullptr && enclosing_->AnyFound()); }

  bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                  TQVXColumnInfo& info) override {
    const bool found = row_.FindColumn(table_name, field_name, visible_only, info);
    found_ = found_ || found;
    return found;
  }
  const uint8_t* CurrentRecordBuffer() override { return row_.CurrentRecordBuffer(); }
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override { row_.GetColumnValue(value, field_no); }
  std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override {
    return row_.ReadBlob(field_no, record_buffer);
  }
  TQVXColumnSource* EnclosingSource() override {
    TQVXColumnSource* next = row_.EnclosingSource();
    if (further_out_ == TFurtherOut::PassedOn || next == nullptr) return next;
    if (enclosing_ == nullptr) enclosing_ = std::make_unique<TQVXColumnFindProbe>(*next, further_out_);
    return enclosing_.get();
  }
  bool QueryItemGoesBy(std::string_view qualifier) override { return row_.QueryItemGoesBy(qualifier); }

 private:
  TQVXColumnSource& row_;
  const TFurtherOut further_out_;
  bool found_ = false;
  std::unique_ptr<TQVXColumnFindProbe> enclosing_;
};

}  // namespace qvx
