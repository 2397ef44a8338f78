#pragma once
// LASTAUTOINC (the last auto-increment value this session generated for a table's column) and
// ROWNUM (the evaluations of the node, counted). The table component fills LASTAUTOINC in
// through the small interface below, which the engine context lends to the parser.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expressions/expr_node.h"

namespace qvx {

// One table opened read-only for the last auto-increment value of one of its fields.
class TQVXAutoincTable {
 public:
  virtual ~TQVXAutoincTable() = default;
  virtual TQVXFieldType FieldType() const = 0;
  virtual int64_t GetLastAutoincValue() = 0;
};

class TQVXAutoincTableOpener {
 public:
  virtual ~TQVXAutoincTableOpener() = default;
  // Opens the table (raising when it cannot) and finds the field ignoring case, else raises
  // "Field '%s' not found" (30337).
  virtual std::unique_ptr<TQVXAutoincTable> Open(const std::string& database_name,
                                                 const std::string& table_name, const std::string& field_name,
                                                 bool in_memory) = 0;
};

class TQVXExprNodeSystem : public TQVXExprNode {
 public:
  // LASTAUTOINC opens its table at once through the opener (which must outlive the node), so
  // that a missing table fails while parsing; without an opener it raises (30604).
  TQVXExprNodeSystem(uint8_t operator_code, TQVXAutoincTableOpener* opener, std::string database_name,
                     std::string table_name, std::string field_name, bool in_memory);
  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override { return 0; }

 private:
  std::string database_name_;
  std::string table_name_;
  std::string field_name_;
  bool in_memory_;
  TQVXAutoincTableOpener* opener_;
  std::unique_ptr<TQVXAutoincTable> table_;
  int32_t row_counter_ = 0;
};

}  // namespace qvx
