/*
 * Checks the stored bytes of each constraint kind, round-trips them through LoadInto, and pins
 * down how pair names are fitted and how damaged counts are refused. NOT NULL and CHECK write each
 * pair name as a one-byte count followed by its short-string image. UNIQUE and PRIMARY KEY write
 * an int32 count, the image, and then their columns. A kind's type byte is not part of these
 * bytes.
 */
#include "engine/schema/constraint_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/schema/testing/metadata_test_support.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

using testing::BytesOf;
using testing::EngineErrorOf;
using testing::Fill;
using testing::Saved;

// Requires the load to consume the whole stream, so a kind that reads fewer or more bytes than it
// wrote fails here even when its fields come back right.
template <class Def>
void LoadInto(Def& def, const std::vector<uint8_t>& bytes) {
  TQVXMemoryStream stream;
  Fill(stream, bytes);
  def.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(ConstraintDefTest, NotNullStreamForm) {
  TQVXConstraintDefNotNull def;
  EXPECT_EQ(def.ConstraintType(), ctNotNull);
  // NOT NULL and CHECK start with every id 0; UNIQUE and PRIMARY KEY keep the base ObjectID -1.
  EXPECT_EQ(def.ObjectID(), 0);
  EXPECT_EQ(TQVXConstraintDefCheck().ObjectID(), 0);
  EXPECT_EQ(TQVXConstraintDefUnique().ObjectID(), -1);
  EXPECT_EQ(TQVXConstraintDefPrimary().ObjectID(), -1);
  def.SetName("NN");
  def.SetObjectID(3);
  def.SetTableName("Items");
  def.SetTargetName("Name");
  def.SetTargetID(8);
  // A count covers the name and its length byte: "Items" is 5 bytes, so its count is 6, followed
  // by the image 5,'I','t','e','m','s'.
  const std::vector<uint8_t> expected = {
      2, 'N', 'N', 3,   0,   0,   0,                   // base part
      0, 0,   0,   0,   0,   0,   0,   0, 8, 0, 0, 0,  // ReservedID1, TableID, TargetID
      1, 0,                                            // ReservedName1: count 1, image of the empty name
      6, 5,   'I', 't', 'e', 'm', 's',                 // TableName
      5, 4,   'N', 'a', 'm', 'e',                      // TargetName
  };
  EXPECT_EQ(Saved(def), expected);
  TQVXConstraintDefNotNull loaded;
  LoadInto(loaded, expected);
  EXPECT_EQ(loaded.TableName(), "Items");
  EXPECT_EQ(loaded.TargetName(), "Name");
  EXPECT_EQ(loaded.TargetID(), 8);
  EXPECT_EQ(Saved(loaded), expected);
}

TEST(ConstraintDefTest, CheckStreamFormCarriesItsBounds) {
  TQVXConstraintDefCheck def;
  EXPECT_EQ(def.ConstraintType(), ctCheck);
  EXPECT_TRUE(def.MinValue().IsNull());
  def.SetName("C");
  def.SetTargetName("Qty");
  def.MinValue().SetAsInteger(5);
  // Empty reserved and table names still take two bytes each (count 1, length 0). The bounds
  // follow the three names, MinValue before MaxValue.
  const std::vector<uint8_t> expected = {
      1, 'C',  0,   0,   0,   0,  // base part, ObjectID 0 from creation
      0, 0,    0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,
      4, 3,    'Q', 't', 'y', 7, 0, 4, 0, 0, 0, 5, 0, 0, 0,  // MinValue: Int32 5
      0, 0xFF,                                               // MaxValue: null
  };
  EXPECT_EQ(Saved(def), expected);
  TQVXConstraintDefCheck loaded;
  LoadInto(loaded, expected);
  EXPECT_EQ(loaded.MinValue().GetAsInteger(), 5);
  EXPECT_TRUE(loaded.MaxValue().IsNull());

  TQVXConstraintDefCheck copy;
  copy.Assign(loaded);
  EXPECT_EQ(Saved(copy), expected);
  // The copy's MinValue holds data of its own rather than pointing at the source's.
  EXPECT_NE(copy.MinValue().Data(), loaded.MinValue().Data());
}

TEST(ConstraintDefTest, UniqueAndPrimaryStreamForm) {
  TQVXConstraintDefPrimary def;
  EXPECT_EQ(def.ConstraintType(), ctPrimaryKey);
  EXPECT_EQ(TQVXConstraintDefUnique().ConstraintType(), ctUnique);
  def.SetName("U");
  def.SetObjectID(4);
  def.SetTableName("T");
  def.SetTargetName("IX");
  def.SetTargetID(6);
  def.AddColumn("A", 1);
  def.AddColumn("Bc", 2);
  // Here every count is an int32: the empty ReservedName1 gives 1 and a lone length byte, and "T"
  // gives 2,0,0,0,1,'T'. Each column is its field id and then such a name, so "Bc" with id 2 is
  // 2,0,0,0, 3,0,0,0, 2,'B','c'.
  const std::vector<uint8_t> expected = {
      1, 'U', 4, 0, 0, 0,   0,   0, 0, 0,   0, 0, 0, 0, 6, 0, 0, 0,  // ReservedID1, TableID, TargetID
      1, 0,   0, 0, 0,                                               // ReservedName1
      2, 0,   0, 0, 1, 'T',                                          // TableName
      3, 0,   0, 0, 2, 'I', 'X',                                     // TargetName
      2, 0,   0, 0,                                                  // two columns
      1, 0,   0, 0, 2, 0,   0,   0, 1, 'A', 2, 0, 0, 0, 3, 0, 0, 0, 2, 'B', 'c',
  };
  EXPECT_EQ(Saved(def), expected);
  TQVXConstraintDefPrimary loaded;
  LoadInto(loaded, expected);
  ASSERT_EQ(loaded.GetColumnCount(), 2);
  EXPECT_EQ(loaded.GetColumn(1).FieldName(), "Bc");
  EXPECT_EQ(loaded.GetColumn(1).FieldID(), 2);
  // No type byte is read, so the loaded object keeps ctPrimaryKey from its constructor.
  EXPECT_EQ(loaded.ConstraintType(), ctPrimaryKey);

  TQVXConstraintDefPrimary copy;
  // Assign must drop this column, or the saved bytes would list three columns.
  copy.AddColumn("Old", 9);
  copy.Assign(loaded);
  EXPECT_EQ(Saved(copy), expected);
}

TEST(ConstraintDefTest, PairNamesOfNotNullAndCheckHoldAtMost254Bytes) {
  // 254 bytes plus the length byte give a count of 255, the most one byte holds; 255 bytes would
  // need 256.
  const std::string longest(254, 'a');
  TQVXConstraintDefNotNull not_null;
  not_null.SetReservedName1(longest);
  not_null.SetTableName(longest);
  not_null.SetTargetName(longest);
  TQVXConstraintDefNotNull loaded;
  LoadInto(loaded, Saved(not_null));
  EXPECT_EQ(loaded.ReservedName1(), longest);
  EXPECT_EQ(loaded.TableName(), longest);
  EXPECT_EQ(loaded.TargetName(), longest);

  TQVXConstraintDefCheck check;
  const struct {
    TQVXConstraintDef* def;
    int which;
    int32_t code;
  } cases[] = {{&not_null, 0, 10243}, {&not_null, 1, 10245}, {&not_null, 2, 10247},
               {&check, 0, 10221},    {&check, 1, 10223},    {&check, 2, 10225}};
  for (const auto& c : cases) {
    const std::string too_long(255, 'b');
    const EQVXException error = EngineErrorOf([&] {
      if (c.which == 0) c.def->SetReservedName1(too_long);
      if (c.which == 1) c.def->SetTableName(too_long);
      if (c.which == 2) c.def->SetTargetName(too_long);
    });
    EXPECT_EQ(error.NativeError(), c.code);
    EXPECT_EQ(error.Message(), "Name '" + too_long +
                                   "' is too long to be stored: 255 bytes, at most 254 - Native error: " +
                                   std::to_string(c.code));
  }
  EXPECT_EQ(not_null.TargetName(), longest);  // a refused name changes nothing

  // UNIQUE keeps short strings of up to 255 bytes.
  TQVXConstraintDefUnique unique;
  // UNIQUE cuts a 256-byte name to 255 bytes when it is set, and the cut name survives a save and
  // a load.
  unique.SetTableName(std::string(256, 'c'));
  EXPECT_EQ(unique.TableName(), std::string(255, 'c'));
  TQVXConstraintDefUnique unique_loaded;
  LoadInto(unique_loaded, Saved(unique));
  EXPECT_EQ(unique_loaded.TableName(), std::string(255, 'c'));
}

TEST(ConstraintDefTest, DamagedNameCountsAreRefused) {
  TQVXConstraintDefNotNull not_null;
  not_null.SetTableName("Items");
  // With an empty name, the NOT NULL bytes run: length byte at 0, ObjectID at 1..4, ids at 5..16,
  // ReservedName1's count at 17 and its image at 18, so TableName's count, 6, sits at 19.
  std::vector<uint8_t> bytes = Saved(not_null);
  bytes[19] = 7;  // TableName's count byte no longer agrees with its image
  TQVXConstraintDefNotNull loaded;
  EXPECT_EQ(EngineErrorOf([&] { LoadInto(loaded, bytes); }).NativeError(), 10255);

  TQVXConstraintDefUnique unique;
  unique.AddColumn("A", 1);
  // In the UNIQUE form with an empty name, ReservedName1's int32 count starts at 17 and the three
  // names end at 31, so the column count starts at 32.
  const std::vector<uint8_t> good = Saved(unique);
  const struct {
    size_t offset;
    std::vector<uint8_t> patch;
    int32_t code;
  } damages[] = {
      {17, {0x2C, 0x01, 0, 0}, 30305},        // ReservedName1 of 300 bytes
      {17, {0xFF, 0xFF, 0xFF, 0xFF}, 30305},  // of -1 bytes
      {17, {3, 0, 0, 0}, 30306},              // count and image disagree
      {32, {0xFF, 0xFF, 0xFF, 0x7F}, 30309},  // more columns than the stream holds
      {32, {0xFF, 0xFF, 0xFF, 0xFF}, 30309},  // a negative column count
  };
  for (const auto& damage : damages) {
    std::vector<uint8_t> damaged = good;
    std::copy(damage.patch.begin(), damage.patch.end(),
              damaged.begin() + static_cast<std::ptrdiff_t>(damage.offset));
    TQVXConstraintDefUnique def;
    EXPECT_EQ(EngineErrorOf([&] { LoadInto(def, damaged); }).NativeError(), damage.code) << damage.offset;
  }
}

}  // namespace
}  // namespace qvx
