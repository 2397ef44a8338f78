/*
 * Lays out one record as a null bitmap with one bit per column, followed by each column's bytes.
 * FindColumn and CurrentRecordBuffer serve that record to expression nodes as a table named T.
 * Tests fill values through Set and its wrappers, which convert each value to the column's type
 * before copying its bytes. Describe and DescribeTree turn values and parsed node trees into short
 * strings that tests compare against.
 */
#pragma once
// A small column source over one record buffer, and helpers that evaluate expression texts and
// describe node trees, for the expression tests.

#include <cstring>
#include <string>
#include <vector>

#include "engine/expressions/expr_node_case.h"
#include "engine/expressions/expr_node_cast.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expression.h"
#include "engine/values/base_data_type.h"
#include "engine/values/typed_value_bytes.h"
#include "platform/rtl/case_mapping.h"

namespace qvx::testing {

class TestColumnSource : public TQVXColumnSource {
 public:
  struct Column {
    std::string name;
    TQVXFieldType type;
    int32_t size = 0;
  };

  explicit TestColumnSource(std::vector<Column> columns) : columns_(std::move(columns)) {
    // The bitmap is rounded up to whole bytes: 9 columns need (9 + 7) / 8 = 2 bytes, so the first
    // column's value starts at offset 2.
    int32_t offset = static_cast<int32_t>((columns_.size() + 7) / 8);
    for (const Column& column : columns_) {
      offsets_.push_back(offset);
      sizes_.push_back(BaseTypeSize(FieldTypeToBaseType(column.type), column.size));
      offset += sizes_.back();
    }
    buffer_.assign(static_cast<size_t>(offset), 0);
    // Every column starts null; without this, the zeroed buffer would read as present values.
    for (size_t i = 0; i < columns_.size(); ++i) SetNull(static_cast<int32_t>(i));
  }

  void SetNull(int32_t field) {
    // Column n is bit n % 8 of byte n / 8; for example, column 10 is bit 2 of byte 1.
    buffer_[static_cast<size_t>(field / 8)] |= static_cast<uint8_t>(1u << (field % 8));
  }
  // Clears the null flag and leaves the bytes as they are.
  void SetPresent(int32_t field) {
    buffer_[static_cast<size_t>(field / 8)] &= static_cast<uint8_t>(~(1u << (field % 8)));
  }

  // The value converted to the column's type.
  void Set(int32_t field, const TQVXVariant& value) {
    TQVXVariant converted;
    // The conversion happens on a separate variant, so the caller's value keeps its own type.
    converted.Assign(value, true);
    converted.ConvertTo(FieldTypeToBaseType(columns_[static_cast<size_t>(field)].type));
    uint8_t* target = buffer_.data() + offsets_[static_cast<size_t>(field)];
    // Zeroing first pads a shorter value, such as a short string in a wider column, with zero
    // bytes; the copy after it is cut at the column's size.
    std::memset(target, 0, static_cast<size_t>(sizes_[static_cast<size_t>(field)]));
    std::memcpy(target, converted.Data(),
                static_cast<size_t>(std::min(converted.DataSize(), sizes_[static_cast<size_t>(field)])));
    buffer_[static_cast<size_t>(field / 8)] &= static_cast<uint8_t>(~(1u << (field % 8)));
  }
  void SetString(int32_t field, std::string_view text) {
    TQVXVariant v;
    v.SetAsString(text);
    Set(field, v);
  }
  void SetInteger(int32_t field, int32_t number) {
    TQVXVariant v;
    v.SetAsInteger(number);
    Set(field, v);
  }

  bool FindColumn(std::string_view table_name, std::string_view field_name, bool,
                  TQVXColumnInfo& info) override {
    // Any qualifier other than T, in any letter case, misses; an unqualified name searches all
    // columns.
    if (!table_name.empty() && rtl::AnsiUpperCase(table_name) != "T") return false;
    for (size_t i = 0; i < columns_.size(); ++i) {
      // Names compare without regard to case, and the first matching column wins.
      if (rtl::AnsiUpperCase(columns_[i].name) != rtl::AnsiUpperCase(field_name)) continue;
      info.FieldNo = static_cast<int32_t>(i);
      info.OutputName = columns_[i].name;
      info.FieldType = columns_[i].type;
      info.DataSize = sizes_[i];
      info.ValueOffset = offsets_[i];
      return true;
    }
    return false;
  }
  const uint8_t* CurrentRecordBuffer() override { return buffer_.data(); }
  size_t RecordSize() const { return buffer_.size(); }
  void GetColumnValue(TQVXVariant&, int32_t) override {}
  std::string ReadBlob(int32_t, const uint8_t*) override { return {}; }

 private:
  std::vector<Column> columns_;
  std::vector<int32_t> offsets_;
  std::vector<int32_t> sizes_;
  std::vector<uint8_t> buffer_;
};

// "null", or a short type tag and the value as text ("I32 3", "STR abc", "BOOL True").
inline std::string Describe(const TQVXVariant* value) {
  // A missing value (nullptr) gives "none", so it stays distinct from a present null value.
  if (!value) return "none";
  if (value->IsNull()) return "null";
  std::string tag;
  switch (value->BaseType()) {
    case bdtInt32:
      tag = "I32";
      break;
    case bdtInt64:
      tag = "I64";
      break;
    case bdtUInt16:
      tag = "W16";
      break;
    case bdtDouble:
      tag = "F64";
      break;
    case bdtString:
    case bdtFixedChar:
      tag = "STR";
      break;
    case bdtWideString:
    case bdtFixedWideChar:
      tag = "WSTR";
      break;
    case bdtLogical:
      // Logical values return here with a 1 or 0 text instead of GetAsString.
      return value->GetAsBoolean() ? "BOOL 1" : "BOOL 0";
    case bdtDate:
      tag = "DATE";
      break;
    case bdtTime:
      tag = "TIME";
      break;
    case bdtDateTime:
      tag = "DT";
      break;
    default:
      // Types without a short tag fall back to their base type name.
      tag = std::string(GetBaseTypeName(value->BaseType()));
      break;
  }
  return tag + " " + value->GetAsString();
}

// The tree as nested operator texts: AND(X,NOT(>(Y,1))); constants by value, columns by name.
inline std::string DescribeTree(TQVXExprNode& node) {
  // A column shows as TABLE.FIELD when it has a table name, otherwise by field name alone.
  if (auto* field = dynamic_cast<TQVXExprNodeField*>(&node))
    return (field->TableName().empty() ? "" : field->TableName() + ".") + field->FieldName();
  if (node.IsConstant()) {
    const TQVXVariant& v = node.Value();
    // String constants are quoted, so the constant 'abc' reads differently from a column named
    // abc.
    return v.IsNull() ? "NULL" : (v.IsString() ? "'" + v.GetAsString() + "'" : v.GetAsString());
  }
  std::string name;
  if (auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node)) {
    name = GetOperatorName(node.Operator());
    if (!comparison->KeepNullResults()) name += "~";  // nulls folded
    if (node.PartialKey()) name += "*";               // prefix comparison
  } else if (node.IsCast()) {
    name = "CAST";
  } else if (dynamic_cast<TQVXExprNodeCase*>(&node)) {
    name = "CASE";
  } else {
    name = GetOperatorName(node.Operator());
    // An operator without a printable name shows its code instead; for example, code 42 reads
    // op42(...).
    if (name == "unknown") name = "op" + std::to_string(node.Operator());
  }
  std::string text = name + "(";
  // Operands are described recursively, left to right, with a comma before every operand but the
  // first.
  for (int32_t i = 0; i < node.OperandCount(); ++i) text += (i ? "," : "") + DescribeTree(node.Operand(i));
  return text + ")";
}

}  // namespace qvx::testing
