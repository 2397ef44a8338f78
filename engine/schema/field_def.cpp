/*
 * Keeps one column's definition consistent. SetFieldType and CalcSizes derive the base type and
 * both record sizes from the declared type and Size. Assign copies another definition, and the two
 * stream methods write and read the same members in one order. The parsed default expression is a
 * cache kept beside DefaultValue; Assign and LoadFromStream empty it after they replace the value.
 */
#include "engine/schema/field_def.h"

#include <string>
#include <typeinfo>

#include "engine/core/qvx_exception.h"
#include "engine/core/short_string.h"
#include "engine/core/stream_integers.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

TQVXFieldDef::TQVXFieldDef() = default;

TQVXFieldDef::~TQVXFieldDef() = default;

void TQVXFieldDef::SetFieldType(TQVXFieldType field_type, int32_t size) {
  // Everything is computed before any member changes, so a refused type or size leaves the
  // definition as it was.
  const TQVXBaseDataType base_type = FieldTypeToBaseType(field_type);
  if (base_type == bdtNone) {
    throw EQVXException(30007, "Unsupported data type '%s'", {GetFieldTypeName(field_type)});
  }
  const int32_t buffer_size = BaseTypeSize(base_type, size);  // refuses a size it cannot lay out
  field_type_ = field_type;
  base_type_ = base_type;
  size_ = size;
  buffer_size_ = buffer_size;
  stored_size_ = IsBlobBaseType(base_type_) ? kStoredBlobReferenceSize : buffer_size_;
}

void TQVXFieldDef::CalcSizes() {
  buffer_size_ = BaseTypeSize(base_type_, size_);
  stored_size_ = IsBlobBaseType(base_type_) ? kStoredBlobReferenceSize : buffer_size_;
}

void TQVXFieldDef::PrepareDefaultExpression() {
  default_expression_.reset();
  default_expression_parser_ = nullptr;
}

TQVXDefaultExpression* TQVXFieldDef::DefaultExpression(TQVXDefaultExpressionParser* parser) const {
  // The cache holds only for the parser that filled it; a different parser, or nullptr, drops it
  // and decides anew.
  if (parser != default_expression_parser_) {
    default_expression_.reset();
    // Cleared before parsing: if ParseDefaultExpression raises, no parser is recorded, so the next
    // call with the same parser parses again rather than returning nullptr as a cached answer.
    default_expression_parser_ = nullptr;
    if (parser != nullptr && parser->IsDefaultValueExpression(default_value_)) {
      default_expression_ = parser->ParseDefaultExpression(default_value_);
    }
    default_expression_parser_ = parser;
  }
  return default_expression_.get();
}

void TQVXFieldDef::Assign(const TQVXMetaObjectDef& source) {
  TQVXMetaObjectDef::Assign(source);
  // A table's definitions are copied at every open: the common exact type skips the cast's search.
  const auto* other = typeid(source) == typeid(TQVXFieldDef) ? static_cast<const TQVXFieldDef*>(&source)
                                                             : dynamic_cast<const TQVXFieldDef*>(&source);
  // A source of another class copies only the base part; self-assignment stops here.
  if (other == nullptr || other == this) return;
  base_type_ = other->base_type_;
  field_type_ = other->field_type_;
  size_ = other->size_;
  stored_size_ = other->stored_size_;
  buffer_size_ = other->buffer_size_;
  stored_offset_ = other->stored_offset_;
  buffer_offset_ = other->buffer_offset_;
  default_value_.Assign(other->default_value_, true);
  // The copy parses its own expression on demand instead of sharing the source's; TableFieldNo is
  // not copied.
  PrepareDefaultExpression();
  blob_compression_algorithm_ = other->blob_compression_algorithm_;
  blob_compression_level_ = other->blob_compression_level_;
  blob_block_size_ = other->blob_block_size_;
  autoinc_increment_ = other->autoinc_increment_;
  autoinc_initial_value_ = other->autoinc_initial_value_;
  autoinc_min_value_ = other->autoinc_min_value_;
  autoinc_max_value_ = other->autoinc_max_value_;
  autoinc_cycled_ = other->autoinc_cycled_;
}

void TQVXFieldDef::SaveToStream(rtl::TStream& stream) const {
  TQVXMetaObjectDef::SaveToStream(stream);
  StreamWriteUInt8(stream, base_type_, 10170);
  StreamWriteUInt8(stream, field_type_, 10171);
  StreamWriteInt32(stream, size_, 10172);
  if (IsBlobBaseType(base_type_)) {
    StreamWriteUInt8(stream, blob_compression_algorithm_, 10175);
    StreamWriteUInt8(stream, blob_compression_level_, 10176);
    StreamWriteInt32(stream, blob_block_size_, 10177);
  }
  StreamWriteInt64(stream, autoinc_increment_, 30412);
  StreamWriteInt64(stream, autoinc_initial_value_, 30413);
  StreamWriteInt64(stream, autoinc_min_value_, 30414);
  StreamWriteInt64(stream, autoinc_max_value_, 30415);
  StreamWriteUInt8(stream, autoinc_cycled_, 30416);
  default_value_.SaveToStream(stream);
}

void TQVXFieldDef::LoadFromStream(rtl::TStream& stream) {
  TQVXMetaObjectDef::LoadFromStream(stream);
  // Reads follow SaveToStream's order, with read error codes of their own; the base type must come
  // first, as it decides whether BLOB settings follow.
  base_type_ = static_cast<TQVXBaseDataType>(StreamReadUInt8(stream, 10187));
  field_type_ = static_cast<TQVXFieldType>(StreamReadUInt8(stream, 10188));
  size_ = StreamReadInt32(stream, 10189);
  if (IsBlobBaseType(base_type_)) {
    blob_compression_algorithm_ = StreamReadUInt8(stream, 10192);
    blob_compression_level_ = StreamReadUInt8(stream, 10193);
    blob_block_size_ = StreamReadInt32(stream, 10194);
  }
  autoinc_increment_ = StreamReadInt64(stream, 30407);
  autoinc_initial_value_ = StreamReadInt64(stream, 30408);
  autoinc_min_value_ = StreamReadInt64(stream, 30409);
  autoinc_max_value_ = StreamReadInt64(stream, 30410);
  autoinc_cycled_ = StreamReadUInt8(stream, 30411);
  default_value_.LoadFromStream(stream);
  PrepareDefaultExpression();
  try {
    // Sizes are recomputed, not stored; a Size the base type cannot lay out, such as -2, reports
    // 10189, the same code as a failed read of Size.
    CalcSizes();
  } catch (const rtl::ERangeError&) {
    // A size that no column can have: a damaged definition, not a platform fault.
    RaiseInvalidStreamValue("field size", size_, 10189);
  }
}

}  // namespace qvx
