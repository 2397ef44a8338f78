#pragma once
// TQVXFieldDef: one column of a table: its declared and storage types, its sizes and place in a
// record, its default value, the settings of its BLOB values and of its auto-increment counter.

#include <cstdint>
#include <memory>

#include "engine/schema/default_expression.h"
#include "engine/schema/meta_object_def.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

class TQVXFieldDef : public TQVXMetaObjectDef {
 public:
  static constexpr int32_t kDefaultBlobBlockSize = 102400;
  // Bytes a BLOB column takes in a stored record (its buffer form takes 10).
  static constexpr int32_t kStoredBlobReferenceSize = 6;

  TQVXFieldDef();
  ~TQVXFieldDef() override;

  // Copies everything but TableFieldNo; the default value gets a buffer of its own.
  void Assign(const TQVXMetaObjectDef& source) override;
  // The BLOB settings are stored only for BLOB base types. Reading ends with
  // PrepareDefaultExpression and CalcSizes; offsets are not stored.
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

  // A field type without a row in the type table raises "Unsupported data type '%s'" (30007).
  void SetFieldType(TQVXFieldType field_type, int32_t size);
  // BufferSize from the base type and Size; StoredSize 6 for BLOB base types, else BufferSize.
  void CalcSizes();
  // Drops the parsed default expression, so that the next DefaultExpression parses DefaultValue
  // anew; called after every change of DefaultValue.
  void PrepareDefaultExpression();

  TQVXBaseDataType BaseType() const { return base_type_; }
  TQVXFieldType FieldType() const { return field_type_; }
  // Characters of a text column, bytes of a byte-array column, otherwise 0.
  int32_t Size() const { return size_; }
  int32_t StoredSize() const { return stored_size_; }
  int32_t BufferSize() const { return buffer_size_; }
  int32_t StoredOffset() const { return stored_offset_; }
  void SetStoredOffset(int32_t offset) { stored_offset_ = offset; }
  int32_t BufferOffset() const { return buffer_offset_; }
  void SetBufferOffset(int32_t offset) { buffer_offset_ = offset; }
  // Only in a cursor's own field list: the column's position in the table's field list.
  int32_t TableFieldNo() const { return table_field_no_; }
  void SetTableFieldNo(int32_t field_no) { table_field_no_ = field_no; }

  TQVXVariant& DefaultValue() { return default_value_; }
  const TQVXVariant& DefaultValue() const { return default_value_; }
  // The parsed expression when DefaultValue is an expression text by the parser's judgement,
  // else nullptr (always without a parser). Parsed on the first ask and kept while the same
  // parser asks; a parse error raises.
  TQVXDefaultExpression* DefaultExpression(TQVXDefaultExpressionParser* parser) const;

  uint8_t BlobCompressionAlgorithm() const { return blob_compression_algorithm_; }
  void SetBlobCompressionAlgorithm(uint8_t value) { blob_compression_algorithm_ = value; }
  uint8_t BlobCompressionLevel() const { return blob_compression_level_; }
  void SetBlobCompressionLevel(uint8_t value) { blob_compression_level_ = value; }
  int32_t BlobBlockSize() const { return blob_block_size_; }
  void SetBlobBlockSize(int32_t value) { blob_block_size_ = value; }

  int64_t AutoincIncrement() const { return autoinc_increment_; }
  void SetAutoincIncrement(int64_t value) { autoinc_increment_ = value; }
  int64_t AutoincInitialValue() const { return autoinc_initial_value_; }
  void SetAutoincInitialValue(int64_t value) { autoinc_initial_value_ = value; }
  int64_t AutoincMinValue() const { return autoinc_min_value_; }
  void SetAutoincMinValue(int64_t value) { autoinc_min_value_ = value; }
  int64_t AutoincMaxValue() const { return autoinc_max_value_; }
  void SetAutoincMaxValue(int64_t value) { autoinc_max_value_ = value; }
  uint8_t AutoincCycled() const { return autoinc_cycled_; }
  void SetAutoincCycled(uint8_t value) { autoinc_cycled_ = value; }

 private:
  TQVXBaseDataType base_type_ = bdtNone;
  TQVXFieldType field_type_ = qftNone;
  int32_t size_ = 0;
  int32_t stored_size_ = 0;
  int32_t buffer_size_ = 0;
  int32_t stored_offset_ = 0;
  int32_t buffer_offset_ = 0;
  int32_t table_field_no_ = 0;
  // Held in place: definitions are made and copied at every open of a table, once per statement.
  TQVXVariant default_value_{bdtNone};
  // The cache behind DefaultExpression: the answer and the parser it was made with.
  mutable std::unique_ptr<TQVXDefaultExpression> default_expression_;
  mutable TQVXDefaultExpressionParser* default_expression_parser_ = nullptr;
  uint8_t blob_compression_algorithm_ = 0;
  uint8_t blob_compression_level_ = 0;
  int32_t blob_block_size_ = kDefaultBlobBlockSize;
  int64_t autoinc_increment_ = 1;
  int64_t autoinc_initial_value_ = 0;
  int64_t autoinc_min_value_ = 0;
  int64_t autoinc_max_value_ = INT64_MAX;
  uint8_t autoinc_cycled_ = 0;
};

}  // namespace qvx
