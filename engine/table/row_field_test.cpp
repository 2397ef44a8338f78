// One field read alike from a record buffer and from a key, and the front of a key that leading
// columns take.
#include "engine/table/row_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qvx {
namespace {

TQVXKeyColumn Column(int32_t field_no, int32_t key_offset, int32_t key_length) {
  TQVXKeyColumn column;
  column.FieldNo = field_no;
  column.KeyOffset = key_offset;
  column.KeyLength = key_length;
  return column;
}

TEST(RowFieldTest, AFieldReadsAlikeFromItsRecordAndFromAKeyThatHoldsItWhole) {
  // Nine fields: the last one's null flag lies in the second byte of flags.
  TQVXFieldDefs defs;
  for (int i = 0; i < 9; ++i) {
    TQVXFieldDef* def = defs.AddFieldDef();
    def->SetName("F" + std::to_string(i));
    def->SetFieldType(qftInteger, 0);
  }
  defs.CalcRecordLayout();
  std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()), 0);
  const int32_t value = 4711;
  SetRecordFieldData(1, defs, &value, record.data());
  SetRecordFieldData(8, defs, nullptr, record.data());
  SetRecordFieldData(7, defs, &value, record.data());

  // The key of an index on (F1, F8): F8's bytes after its null flag are left as they were.
  const TQVXKeyColumn first = Column(1, 0, 5);
  const TQVXKeyColumn second = Column(8, 5, 5);
  std::vector<uint8_t> key(10, 0xEE);
  key[0] = 0;
  std::memcpy(key.data() + 1, &value, sizeof value);
  key[5] = 1;

  const struct {
    TQVXRowField in_record;
    TQVXRowField in_key;
    bool null;
  } cases[] = {
      {TQVXRowField::InRecord(1, *defs.GetFieldDef(1)), TQVXRowField::InKey(first, *defs.GetFieldDef(1)),
       false},
      {TQVXRowField::InRecord(8, *defs.GetFieldDef(8)), TQVXRowField::InKey(second, *defs.GetFieldDef(8)),
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.in_record.IsNull(record.data()), c.null);
    EXPECT_EQ(c.in_key.IsNull(key.data()), c.null);
    EXPECT_EQ(c.in_key.Size(), 4);
    EXPECT_EQ(c.in_key.Type(), c.in_record.Type());
    if (!c.null) {
      EXPECT_EQ(std::memcmp(c.in_record.Data(record.data()), c.in_key.Data(key.data()), 4), 0);
    }
  }
  EXPECT_FALSE(TQVXRowField::InRecord(7, *defs.GetFieldDef(7)).IsNull(record.data()));
  EXPECT_TRUE(TQVXRowField::WholeInKey(first, *defs.GetFieldDef(1)));
  TQVXKeyColumn cut = first;
  cut.TruncatedBytes = 2;
  EXPECT_FALSE(TQVXRowField::WholeInKey(cut, *defs.GetFieldDef(1)));
}

TEST(RowFieldTest, LeadingColumnsTakeTheKeysFrontOnlyWhenTheyLieThereOneAfterAnother) {
  const struct {
    std::vector<TQVXKeyColumn> columns;
    size_t count;
    size_t bytes;
  } cases[] = {
      {{Column(0, 0, 5), Column(1, 5, 9)}, 2, 14}, {{Column(0, 0, 5), Column(1, 5, 9)}, 1, 5},
      {{Column(0, 0, 5), Column(1, 5, 9)}, 0, 0},  {{Column(0, 0, 5), Column(1, 5, 9)}, 3, 0},
      {{Column(0, 0, 5), Column(1, 6, 9)}, 2, 0},  {{Column(0, 2, 5), Column(1, 7, 9)}, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingColumnsKeyBytes(c.columns, c.count), c.bytes) << c.count;
}

}  // namespace
}  // namespace qvx
