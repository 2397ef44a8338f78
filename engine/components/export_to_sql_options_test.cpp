// A table's settings for an export as SQL text.

#include "engine/components/export_to_sql_options.h"

#include <gtest/gtest.h>

#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"

namespace qvx::testing {
namespace {

// The globals object is declared first, so it is made before the table and destroyed after it.
TEST(ExportToSqlOptionsTest, ATableStartsWithTheStructureAndADropTableOnly) {
  TQVXEngineGlobals globals;
  TQVXTable engines;
  const TQVXExportToSqlOptions& options = engines.ExportToSqlOptions();
  EXPECT_TRUE(options.Structure());
  EXPECT_TRUE(options.AddDropTable());
  EXPECT_FALSE(options.BlobSettings());
  EXPECT_FALSE(options.Data());
  EXPECT_FALSE(options.FieldNamesInInserts());
}

TEST(ExportToSqlOptionsTest, SettingTheOptionsCopiesEachOfTheFive) {
  using TSetter = void (TQVXExportToSqlOptions::*)(bool);
  using TGetter = bool (TQVXExportToSqlOptions::*)() const;
  // Each setter is paired with its getter so that one loop covers all five options.
  struct Option {
    TSetter set;
    TGetter get;
  };
  const Option options[] = {
      {&TQVXExportToSqlOptions::SetStructure, &TQVXExportToSqlOptions::Structure},
      {&TQVXExportToSqlOptions::SetAddDropTable, &TQVXExportToSqlOptions::AddDropTable},
      {&TQVXExportToSqlOptions::SetBlobSettings, &TQVXExportToSqlOptions::BlobSettings},
      {&TQVXExportToSqlOptions::SetData, &TQVXExportToSqlOptions::Data},
      {&TQVXExportToSqlOptions::SetFieldNamesInInserts, &TQVXExportToSqlOptions::FieldNamesInInserts},
  };
  TQVXEngineGlobals globals;
  for (const Option& option : options) {
    // A new table for each option, so each check starts from the table's defaults.
    TQVXTable samples;
    TQVXExportToSqlOptions source;
    // Flipping the current value makes the change visible whatever the default is: Structure goes
    // to false, Data goes to true.
    const bool flipped = !(source.*option.get)();
    (source.*option.set)(flipped);
    samples.SetExportToSqlOptions(source);
    EXPECT_EQ((samples.ExportToSqlOptions().*option.get)(), flipped);
    // operator== compares all five fields, so a setter that also changed a neighbouring option
    // would fail here.
    EXPECT_EQ(samples.ExportToSqlOptions(), source) << "the other four come along unchanged";
    // The table keeps a copy: the source may change or go afterwards.
    (source.*option.set)(!flipped);
    EXPECT_EQ((samples.ExportToSqlOptions().*option.get)(), flipped);
  }
}

}  // namespace
}  // namespace qvx::testing
