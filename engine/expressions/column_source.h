#pragma once
// What an expression needs of the rows it reads: a cursor over table data, or a relational
// operator delivering computed rows. Column references find their column once, when they are
// bound, and then read it per row without looking anything up again.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/sql_data_types.h"

namespace qvx {

class TQVXCursor;
class TQVXVariant;

struct TQVXColumnInfo {
  int32_t FieldNo = -1;
  // The source's unique name of the column.
  std::string OutputName;
  TQVXFieldType FieldType = qftNone;
  // Bytes of the value in a record buffer (texts with their terminator).
  int32_t DataSize = 0;
  // Where the value lies in a record buffer; 0 for sources without record buffers.
  int32_t ValueOffset = 0;
  int32_t ReservedAttribute = 0;
};

// A row's word that its column values stand still: while Stamp is not 0 and has not changed, a
// value its reader read through the row is still the row's value, and the reader may give it
// again without asking the row. The row moves Stamp to a number it never used before at every
// new hold, and to 0 when the hold ends.
struct TQVXRowHold {
  uint64_t Stamp = 0;
  // The reads answered so, without asking the row (for the plan text).
  int64_t KeptReads = 0;
};

class TQVXColumnSource {
 public:
  virtual ~TQVXColumnSource() = default;
  // The column named field_name (and table_name, the table or alias, when not empty); True when
  // exactly one column matches. Names compare ignoring case.
  virtual bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                          TQVXColumnInfo& info) = 0;
  // The record buffer the columns are read from: null flags of ceil(N / 8) bytes (a set bit
  // means null), then the values at their offsets. nullptr when the source delivers values
  // through GetColumnValue instead (a relational operator's row).
  virtual const uint8_t* CurrentRecordBuffer() = 0;
  // The value of column field_no in the current row; the value may borrow the source's bytes.
  virtual void GetColumnValue(TQVXVariant& value, int32_t field_no) = 0;
  // The stored bytes of a Clob or WideClob column of the given record buffer (WideClob bytes are
  // UTF-16 little-endian).
  virtual std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) = 0;
  // The cursor whose table holds these columns, so that the table's indexes may answer terms on
  // them; nullptr when the columns are not a table's fields.
  virtual TQVXCursor* TableCursor() { return nullptr; }
  // The row of the query that encloses this one (a subquery inside a subquery reads the
  // outermost row through it); nullptr when there is none beyond this source.
  virtual TQVXColumnSource* EnclosingSource() { return nullptr; }
  // Whether an item of the FROM list of the query this row belongs to goes by qualifier itself
  // (a table unaliased, or an alias). The row may show only part of that query (one side of its
  // joins, a table's own conditions): a table that a subquery reads under an alias gives its
  // real name up to such an item all the same, as the name is that item's.
  virtual bool QueryItemGoesBy(std::string_view /*qualifier*/) { return false; }
  // The hold of the row's values (see TQVXRowHold), or nullptr where the row gives none: its
  // values may change between any two reads.
  virtual TQVXRowHold* Hold() { return nullptr; }
};

// A select-list item as a column reference may meet it in WHERE or ORDER BY: an alias of a
// plain column lets the reference bind to that column. The names are views of the statement's
// select list, which outlives the check.
struct TQVXSelectListAlias {
  std::string_view Alias;
  std::string_view TableName;
  std::string_view FieldName;
  bool IsExpression = false;
};

}  // namespace qvx
