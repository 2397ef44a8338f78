/*
 * Tests that the conversion functions keep a table's structure as it passes between the data-set,
 * advanced and engine forms. Field definitions go to the advanced form and back. Advanced field
 * settings go to engine field and constraint definitions and back, after NumberAsStored gives them
 * the ids that storage would, because the reverse step finds each constraint's field by object id.
 * Index definitions are built from field lists and options, checked for their errors, turned into
 * constraints and carried through all three forms. Each test builds its own definitions and none
 * shares state.
 */
#include "engine/components/definition_conversions.h"

#include <gtest/gtest.h>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

// The columns of a cylinder-oil sample table in the three forms.
void AddSampleFieldDefs(data::TFieldDefs& defs) {
  defs.Add("SampleID", data::ftAutoInc, 0, true);
  defs.Add("EngineID", data::ftInteger, 0, true);
  // Only the string column is given a size; the other types take 0, and the round trip checks that
  // sizes come back unchanged.
  defs.Add("Port", data::ftString, 40, false);
  defs.Add("DateSampled", data::ftDate, 0, true);
  defs.Add("Iron", data::ftFloat, 0, false);
  defs.Add("Remarks", data::ftMemo, 0, false);
}

TEST(DefinitionConversionsTest, FieldDefsRoundTripThroughAdvancedDefinitions) {
  data::TFieldDefs defs;
  AddSampleFieldDefs(defs);
  TQVXAdvFieldDefs adv;
  FieldDefsToAdvFieldDefs(defs, adv);
  data::TFieldDefs back;
  AdvFieldDefsToFieldDefs(adv, back);
  // The counts are asserted first, so that the loop below cannot index past the end of back.
  ASSERT_EQ(back.Count(), defs.Count());
  for (int32_t i = 0; i < defs.Count(); ++i) {
    SCOPED_TRACE(defs[i].Name());
    EXPECT_EQ(back[i].Name(), defs[i].Name());
    EXPECT_EQ(back[i].DataType(), defs[i].DataType());
    EXPECT_EQ(back[i].Size(), defs[i].Size());
    EXPECT_EQ(back[i].Required(), defs[i].Required());
  }
}

// Gives the engine definitions the ids the storage would, and the NOT NULL and CHECK constraints
// the ids of their fields.
void NumberAsStored(TQVXFieldDefs& fields, TQVXConstraintDefs& constraints) {
  // Field i gets id 100 + i, so SampleID, field 0, must come back with ObjectID 100.
  for (int32_t i = 0; i < fields.GetCount(); ++i) fields.GetFieldDef(i)->SetObjectID(100 + i);
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    TQVXConstraintDef& c = *constraints.GetConstraintDef(i);
    // Only NOT NULL and CHECK constraints point at a field; primary and unique constraints target
    // an index and are left as they are.
    if (c.ConstraintType() == ctNotNull || c.ConstraintType() == ctCheck) {
      // The result of FindFieldDef is dereferenced directly, so each such constraint must name a
      // field in fields.
      c.SetTargetID(fields.FindFieldDef(c.TargetName())->ObjectID());
    }
  }
}

TEST(DefinitionConversionsTest, AdvancedFieldSettingsRoundTripThroughTheEngineDefinitions) {
  TQVXAdvFieldDefs adv;
  TQVXAdvFieldDef& id = adv.AddFieldDef();
  id.Name = "SampleID";
  id.FieldType = qftAutoIncInteger;
  id.Required = true;
  // Autoincrement settings add no constraint; they travel in the engine field definition and are
  // checked back on item 0.
  id.AutoincIncrement = 5;
  id.AutoincInitialValue = 1000;
  id.AutoincMinValue = 10;
  id.AutoincMaxValue = 99999;
  id.AutoincCycled = true;
  TQVXAdvFieldDef& hours = adv.AddFieldDef();
  hours.Name = "EngineRunningHours";
  hours.FieldType = qftFloat;
  // A MinValue or MaxValue makes the field bounded, which gives it a CHECK constraint; hours is
  // not required, so it adds no NOT NULL.
  hours.MinValue.SetAsDouble(0.5);
  hours.MaxValue.SetAsDouble(250000);
  TQVXAdvFieldDef& port = adv.AddFieldDef();
  port.Name = "Port";
  port.FieldType = qftString;
  port.Size = 40;
  // A default value alone adds no constraint, so the two constraints counted below come only from
  // SampleID and EngineRunningHours.
  port.DefaultValue.SetAsString("ROTTERDAM");
  TQVXAdvFieldDef& remarks = adv.AddFieldDef();
  remarks.Name = "Remarks";
  remarks.FieldType = qftMemo;
  remarks.BlobCompressionAlgorithm = 1;
  remarks.BlobCompressionMode = 6;
  remarks.BlobBlockSize = 0;  // the engine default

  TQVXFieldDefs fields;
  TQVXIndexDefs indexes;
  TQVXConstraintDefs constraints;
  // The index list is empty, so no primary or unique constraint is added, and false builds a table
  // that is not temporary.
  AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
  ASSERT_EQ(fields.GetCount(), 4);
  EXPECT_EQ(fields.GetFieldDef(3)->BlobBlockSize(), TQVXFieldDef::kDefaultBlobBlockSize);
  ASSERT_EQ(constraints.GetCount(), 2);  // NOT NULL SampleID, CHECK EngineRunningHours
  // Numbering must come before the reverse conversion, which matches constraints to fields by
  // object id.
  NumberAsStored(fields, constraints);

  TQVXAdvFieldDefs back;
  // The same definitions serve as both the table fields and the visible fields, so item i of back
  // is field i.
  EngineDefsToAdvFieldDefs(fields, fields, constraints, back);
  ASSERT_EQ(back.GetCount(), 4);
  EXPECT_EQ(back.GetItem(0).ObjectID, 100);
  EXPECT_TRUE(back.GetItem(0).Required);
  EXPECT_EQ(back.GetItem(0).AutoincIncrement, 5);
  EXPECT_EQ(back.GetItem(0).AutoincInitialValue, 1000);
  EXPECT_EQ(back.GetItem(0).AutoincMinValue, 10);
  EXPECT_EQ(back.GetItem(0).AutoincMaxValue, 99999);
  EXPECT_TRUE(back.GetItem(0).AutoincCycled);
  EXPECT_FALSE(back.GetItem(1).Required);
  EXPECT_DOUBLE_EQ(back.GetItem(1).MinValue.GetAsDouble(), 0.5);
  EXPECT_DOUBLE_EQ(back.GetItem(1).MaxValue.GetAsDouble(), 250000);
  EXPECT_EQ(back.GetItem(2).Size, 40);
  EXPECT_EQ(back.GetItem(2).DefaultValue.GetAsString(), "ROTTERDAM");
  // Port was given no bounds, so its MinValue must come back null.
  EXPECT_TRUE(back.GetItem(2).MinValue.IsNull());
  EXPECT_EQ(back.GetItem(3).BlobCompressionAlgorithm, 1);
  EXPECT_EQ(back.GetItem(3).BlobCompressionMode, 6);

  // A temporary table takes no constraints.
  AdvFieldDefsToEngineDefs(adv, fields, indexes, true, constraints);
  // The earlier call left 2 constraints; 0 here also shows that the call clears its target before
  // filling it.
  EXPECT_EQ(constraints.GetCount(), 0);
}

TEST(DefinitionConversionsTest, ConstraintsMarkTheirFieldByIdWhateverTheCursorShows) {
  TQVXAdvFieldDefs adv;
  for (const char* name : {"EngineID", "NoOfCylinders", "BNLowAlarm"}) {
    TQVXAdvFieldDef& def = adv.AddFieldDef();
    def.Name = name;
    def.FieldType = qftInteger;
  }
  // NoOfCylinders gets a NOT NULL constraint and BNLowAlarm a CHECK; after numbering the three
  // fields hold ids 100 to 102.
  adv.GetItem(1).Required = true;
  adv.GetItem(2).MinValue.SetAsInteger(10);
  TQVXFieldDefs fields;
  TQVXIndexDefs indexes;
  TQVXConstraintDefs constraints;
  AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
  NumberAsStored(fields, constraints);

  // The cursor shows BNLowAlarm and EngineID only, in that order.
  TQVXFieldDefs visible;
  // Assign copies the table definitions, object ids included, so the constraints can still find
  // these fields by id.
  for (int32_t table_no : {2, 0}) {
    TQVXFieldDef* copy = visible.AddFieldDef();
    copy->Assign(*fields.GetFieldDef(table_no));
  }
  TQVXAdvFieldDefs back;
  EngineDefsToAdvFieldDefs(fields, visible, constraints, back);
  // back follows the table's fields, not the visible order: item 1 is NoOfCylinders, which the
  // cursor does not show, yet it still gets its NOT NULL.
  EXPECT_FALSE(back.GetItem(0).Required);
  EXPECT_TRUE(back.GetItem(1).Required);
  EXPECT_EQ(back.GetItem(2).MinValue.GetAsInteger(), 10);
  EXPECT_TRUE(back.GetItem(0).MinValue.IsNull());

  // A constraint naming a field the table does not have is damaged metadata.
  constraints.GetConstraintDef(0)->SetTargetID(999);
  try {
    EngineDefsToAdvFieldDefs(fields, visible, constraints, back);
    // Reached only when the call returned; the failure is recorded and the catch block is skipped.
    ADD_FAILURE() << "no error";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 30032);
  }
}

TEST(DefinitionConversionsTest, RequiredAutoincrementShowsAsNotRequired) {
  TQVXFieldDefs fields;
  TQVXFieldDef* id = fields.AddFieldDef();
  id->SetName("EngineID");
  id->SetFieldType(qftAutoIncInteger, 0);
  id->SetObjectID(7);
  TQVXFieldDef* designation = fields.AddFieldDef();
  designation->SetName("EngineDesignation");
  designation->SetFieldType(qftString, 30);
  designation->SetObjectID(8);
  TQVXConstraintDefs constraints;
  // Ids 7 and 8 are the object ids set above, so NumberAsStored is not needed here.
  constraints.AddNotNull()->SetTargetID(7);
  constraints.AddNotNull()->SetTargetID(8);
  data::TFieldDefs defs;
  EngineDefsToFieldDefs(fields, constraints, defs);
  ASSERT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs[0].DataType(), data::ftAutoInc);
  // Both fields carry NOT NULL, yet the autoincrement field shows as not required in the data-set
  // form, while the string field does.
  EXPECT_FALSE(defs[0].Required());
  EXPECT_EQ(defs[0].Size(), 0);
  EXPECT_TRUE(defs[1].Required());
  EXPECT_EQ(defs[1].Size(), 30);
}

TEST(DefinitionConversionsTest, IndexDefinitions) {
  data::TFieldDefs defs;
  AddSampleFieldDefs(defs);

  TQVXIndexDef comma, semicolon;
  // The comma and semicolon lists must give the same columns, and with no sizes given each column
  // keeps kDefaultMaxIndexedLength (20).
  BuildIndexDef(comma, "ByEngineDate", "EngineID, DateSampled", {}, false, "", "", "", defs);
  BuildIndexDef(semicolon, "ByEngineDate", "EngineID;DateSampled", {}, false, "", "", "", defs);
  ASSERT_EQ(comma.GetColumnCount(), 2);
  ASSERT_EQ(semicolon.GetColumnCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(comma.GetColumn(i)->FieldName(), semicolon.GetColumn(i)->FieldName());
    EXPECT_EQ(comma.GetColumn(i)->MaxIndexedLength(), 20);
  }

  TQVXIndexDef descending;
  // ixDescending makes every column descending even though desc_fields is empty.
  BuildIndexDef(descending, "Newest", "EngineID;DateSampled", {data::ixDescending}, false, "", "Port", "",
                defs);
  EXPECT_EQ(descending.GetColumn(0)->Descending(), 1);
  EXPECT_EQ(descending.GetColumn(1)->Descending(), 1);

  TQVXIndexDef mixed;
  // The lists match column names without regard to case ("engineid", "PORT"). The single size 12
  // goes to the first column only, so the second keeps 20, and true marks the index temporary.
  BuildIndexDef(mixed, "ByPort", "Port;EngineID", {data::ixUnique}, true, "engineid", "PORT", "12", defs);
  EXPECT_EQ(mixed.GetColumn(0)->Descending(), 0);
  EXPECT_EQ(mixed.GetColumn(1)->Descending(), 1);
  EXPECT_EQ(mixed.GetColumn(0)->CaseInsensitive(), 1);
  EXPECT_EQ(mixed.GetColumn(0)->MaxIndexedLength(), 12);
  EXPECT_EQ(mixed.GetColumn(1)->MaxIndexedLength(), 20);
  EXPECT_EQ(mixed.Unique(), 1);
  EXPECT_EQ(mixed.Temporary(), TQVXIndexDef::kTemporaryMark);

  TQVXAdvIndexDef adv;
  // Converting back writes the column names as the index holds them, joined by ';', and a size for
  // every column, so both 12 and the default 20 appear.
  EngineIndexDefToAdvIndexDef(mixed, adv);
  EXPECT_EQ(adv.Fields, "Port;EngineID");
  EXPECT_EQ(adv.DescFields, "EngineID");
  EXPECT_EQ(adv.CaseInsFields, "Port");
  EXPECT_EQ(adv.MaxIndexedSizes, "12;20");
  EXPECT_TRUE(adv.Options.Contains(data::ixUnique));
  EXPECT_TRUE(adv.Temporary);

  struct ErrorCase {
    const char* name;
    const char* fields;
    int32_t native;
  };
  // An empty name, an empty field list and a field that defs lacks each raise their own native
  // error: 20048, 20049 and 20050.
  for (const ErrorCase& c : {ErrorCase{"", "Port", 20048}, ErrorCase{"ByPort", "", 20049},
                             ErrorCase{"ByPort", "Port;Harbour", 20050}}) {
    TQVXIndexDef def;
    try {
      BuildIndexDef(def, c.name, c.fields, {}, false, "", "", "", defs);
      ADD_FAILURE() << c.native;
    } catch (const EQVXException& error) {
      EXPECT_EQ(error.NativeError(), c.native);
    }
  }
}

TEST(DefinitionConversionsTest, PrimaryAndUniqueIndexesGiveTheirConstraints) {
  data::TFieldDefs defs;
  defs.Add("EngineID", data::ftInteger);
  defs.Add("UnitNo", data::ftInteger);
  TQVXIndexDefs indexes;
  BuildIndexDef(*indexes.AddIndexDef(), "PK", "EngineID;UnitNo", {data::ixPrimary}, false, "", "", "", defs);
  BuildIndexDef(*indexes.AddIndexDef(), "Units", "UnitNo", {data::ixUnique}, false, "", "", "", defs);
  // A plain index gives no constraint, so three indexes yield two constraints.
  BuildIndexDef(*indexes.AddIndexDef(), "Plain", "UnitNo", {}, false, "", "", "", defs);
  TQVXConstraintDefs constraints;
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    CreateConstraintForIndex(*indexes.GetIndexDef(i), constraints);
  ASSERT_EQ(constraints.GetCount(), 2);
  // The cast relies on the first constraint being the primary key's, because constraints are made
  // in index order.
  auto& pk = static_cast<TQVXConstraintDefUnique&>(*constraints.GetConstraintDef(0));
  EXPECT_EQ(pk.ConstraintType(), ctPrimaryKey);
  EXPECT_EQ(pk.Name(), "C_PK$EngineID$UnitNo");
  // The constraint's target is the index, named by its index name rather than by a field.
  EXPECT_EQ(pk.TargetName(), "PK");
  ASSERT_EQ(pk.GetColumnCount(), 2);
  EXPECT_EQ(pk.GetColumn(1).FieldName(), "UnitNo");
  EXPECT_EQ(constraints.GetConstraintDef(1)->Name(), "C_Unique$UnitNo");

  TQVXAdvIndexDefs adv;
  EngineIndexDefsToAdvIndexDefs(indexes, adv);
  // Assign with true leaves out the index renamed here, so kept holds 2 of the 3, while the
  // platform conversion below still keeps all 3.
  adv.GetItem(2).Name = "Temporary_Sort";
  TQVXAdvIndexDefs kept;
  kept.Assign(adv, true);
  EXPECT_EQ(kept.GetCount(), 2);
  data::TIndexDefs platform;
  AdvIndexDefsToIndexDefs(adv, platform);
  EXPECT_EQ(platform.Count(), 3);
  EXPECT_TRUE(platform[0].Options().Contains(data::ixPrimary));
  TQVXAdvIndexDefs again;
  IndexDefsToAdvIndexDefs(platform, again);
  TQVXIndexDefs engine_again;
  // Going back to the engine form keeps both columns of the primary index and its primary flag.
  AdvIndexDefsToEngineIndexDefs(again, defs, engine_again);
  EXPECT_EQ(engine_again.GetIndexDef(0)->GetColumnCount(), 2);
  EXPECT_EQ(engine_again.GetIndexDef(0)->Primary(), 1);
}

}  // namespace
}  // namespace qvx
