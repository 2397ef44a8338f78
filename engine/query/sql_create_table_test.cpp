// CREATE TABLE: column types, sizes and options, index clauses and their generated names, and
// the errors of the column-definition syntax.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// Runs the call and returns the native code of an EQVXException it raises, copying the exception's
// text into message when one is given; returns 0 when nothing is thrown, so a statement that
// wrongly succeeds fails its case.
int32_t NativeOfCreate(const std::function<void()>& call, std::string* message = nullptr) {
  try {
    call();
  } catch (const EQVXException& error) {
    if (message != nullptr) *message = error.what();
    return error.NativeError();
  }
  return 0;
}

class SqlCreateTableTest : public ShipDataTest {
 protected:
  // settings_ is built from the invariant format settings and lives for the whole test, so numbers
  // and dates read back as text have one fixed form.
  SqlCreateTableTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void Run(const std::string& text) { RunShipDataSql(text); }

  // The table opened with its current definitions read.
  std::unique_ptr<TQVXTable> OpenCreated(const char* name) {
    auto table = std::make_unique<TQVXTable>();
    table->SetDatabaseName("ShipData");
    table->SetTableName(name);
    table->Open();
    // Index definitions are refreshed after Open so FindIndex, which reads CurrentAdvIndexDefs,
    // sees the indexes the statement just made.
    table->UpdateIndexDefs();
    return table;
  }

  // Linear search by exact name; the pointer refers into the table's own definitions, so it is
  // valid only while that table lives, and it is nullptr when no index has the name.
  static const TQVXAdvIndexDef* FindIndex(TQVXTable& table, const std::string& name) {
    for (int32_t i = 0; i < table.CurrentAdvIndexDefs().GetCount(); ++i)
      if (table.CurrentAdvIndexDefs().GetItem(i).Name == name) return &table.CurrentAdvIndexDefs().GetItem(i);
    return nullptr;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(SqlCreateTableTest, ColumnsDefaultsAndAPrimaryKeyOfItsOwnName) {
  // PRIMARY KEY on column ID gets the generated index name C_PK$ID, looked up below; INCREMENT 2
  // and INITIALVALUE 100 are read back from ID's field definition.
  Run("CREATE TABLE CylinderOil (ID AUTOINC(INCREMENT 2, INITIALVALUE 100) PRIMARY KEY, "
      "Name VARCHAR(20) NOT NULL DEFAULT 'Axenor', Grade INTEGER DEFAULT 40 + 10, Created DATETIME DEFAULT "
      "NOW)");
  auto oils = OpenCreated("CylinderOil");
  const TQVXAdvIndexDef* primary = FindIndex(*oils, "C_PK$ID");
  ASSERT_NE(primary, nullptr);
  EXPECT_TRUE(primary->Options.Contains(data::ixPrimary));
  const TQVXAdvFieldDef* name = oils->CurrentAdvFieldDefs().Find("Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->FieldType, qftString);
  EXPECT_EQ(name->Size, 20);
  EXPECT_TRUE(name->Required);
  const TQVXAdvFieldDef* id = oils->CurrentAdvFieldDefs().Find("ID");
  EXPECT_EQ(id->AutoincIncrement, 2);
  EXPECT_EQ(id->AutoincInitialValue, 100);
  oils->Close();

  // The first insert gives Created an explicit NULL and Name nothing; the second gives Name only.
  // So the first row shows Name's default and Grade 50, the second row's ID is the first's plus
  // the increment 2, and the second row's Created gets NOW.
  Run("INSERT INTO CylinderOil (Created) VALUES (NULL); INSERT INTO CylinderOil (Name) VALUES ('Taro')");
  oils = OpenCreated("CylinderOil");
  oils->First();
  EXPECT_EQ(oils->FieldByName("Name").AsString(), "Axenor");
  EXPECT_EQ(oils->FieldByName("Grade").AsInteger(), 50) << "an expression default is evaluated at CREATE";
  const int64_t first_id = oils->FieldByName("ID").AsLargeInt();
  oils->Next();
  EXPECT_EQ(oils->FieldByName("ID").AsLargeInt(), first_id + 2);
  EXPECT_FALSE(oils->FieldByName("Created").IsNull()) << "NOW is taken at each insert";
}

// A default evaluated at CREATE is kept as text; a date's text (1/31/2024) would read as a division
// again, so each inserted row must get the date itself.
TEST_F(SqlCreateTableTest, ADefaultWhoseTextReadsAsAnExpressionKeepsItsValue) {
  Run("CREATE TABLE Bunkering (ID INTEGER, Delivered DATE DEFAULT DATE '2024-01-31', Sampled DATE DEFAULT "
      "CAST('2024-02-29' AS DATE), Grade INTEGER DEFAULT 40 + 10)");
  // Row 1 takes every default and row 2 gives the same values by hand, so equal text in both rows
  // shows each default was stored as the value itself.
  Run("INSERT INTO Bunkering (ID) VALUES (1); INSERT INTO Bunkering VALUES (2, DATE '2024-01-31', DATE "
      "'2024-02-29', 50)");
  auto bunkering = OpenCreated("Bunkering");
  bunkering->First();
  const std::string delivered = bunkering->FieldByName("Delivered").AsString();
  const std::string sampled = bunkering->FieldByName("Sampled").AsString();
  EXPECT_EQ(bunkering->FieldByName("Grade").AsInteger(), 50);
  bunkering->Next();
  EXPECT_EQ(delivered, bunkering->FieldByName("Delivered").AsString());
  EXPECT_EQ(sampled, bunkering->FieldByName("Sampled").AsString());
}

TEST_F(SqlCreateTableTest, IndexClausesAndColumnOptions) {
  // UNIQUE on one column gives C_Unique$UnitNo and a table-level PRIMARY KEY joins its columns
  // with $, giving C_PK$UnitNo$Maker. DESC and NOCASE belong to Maker only, so DescFields and
  // CaseInsFields list Maker alone.
  Run("CREATE TABLE Liner (UnitNo INTEGER UNIQUE, Maker STRING(10), Wear FLOAT, "
      "INDEX ByMaker (Maker DESC NOCASE, Wear), PRIMARY KEY (UnitNo, Maker))");
  auto liner = OpenCreated("Liner");
  const TQVXAdvIndexDef* by_maker = FindIndex(*liner, "ByMaker");
  ASSERT_NE(by_maker, nullptr);
  EXPECT_EQ(by_maker->DescFields, "Maker");
  EXPECT_EQ(by_maker->CaseInsFields, "Maker");
  EXPECT_NE(FindIndex(*liner, "C_Unique$UnitNo"), nullptr);
  EXPECT_NE(FindIndex(*liner, "C_PK$UnitNo$Maker"), nullptr);

  // AUTOINC(LARGEINT) picks the large-integer autoinc type; the blob options are read back from
  // Photo's field definition.
  Run("CREATE TABLE Counter (Id AUTOINC(LARGEINT), Photo BLOB BLOBCOMPRESSIONALGORITHM ZLIB "
      "BLOBCOMPRESSIONMODE 9)");
  auto counter = OpenCreated("Counter");
  EXPECT_EQ(counter->CurrentAdvFieldDefs().Find("Id")->FieldType, qftAutoIncLargeInt);
  const TQVXAdvFieldDef* photo = counter->CurrentAdvFieldDefs().Find("Photo");
  EXPECT_EQ(photo->BlobCompressionAlgorithm, 1);
  EXPECT_EQ(photo->BlobCompressionMode, 9);
}

TEST_F(SqlCreateTableTest, ExistingTablesAndSyntaxErrors) {
  // IF NOT EXISTS on the fixture's existing MeasuredData must pass, while the first case, without
  // it, must fail.
  Run("CREATE TABLE IF NOT EXISTS MeasuredData (a INTEGER)");
  struct TCase {
    const char* sql;
    int32_t native;
  };
  // Each statement must fail with its own native code; the message is shown only when a case does
  // not match.
  const TCase cases[] = {
      {"CREATE TABLE MeasuredData (a INTEGER)", 30247},
      {"CREATE TABLE", 30249},
      {"CREATE TABLE IF EXISTS Liner (a INTEGER)", 30486},
      {"CREATE TABLE Liner a INTEGER", 30226},
      {"CREATE TABLE Liner (a VARCHAR)", 30233},
      {"CREATE TABLE Liner (a VARCHAR(x))", 30235},
      {"CREATE TABLE Liner (a FOO)", 30232},
      {"CREATE TABLE Liner (a INTEGER) x", 30246},
      {"CREATE TABLE Liner (a INTEGER NOT 5)", 30237},
      {"CREATE TABLE Liner (a INTEGER NOT DEFAULT)", 2011},
      {"CREATE TABLE Liner (a AUTOINCINTEGER(WORD))", 30294},
      {"CREATE TABLE Liner (a AUTOINC(FLOAT))", 30295},
      {"CREATE TABLE Liner (a AUTOINC(INCREMENT x))", 30292},
      {"CREATE TABLE Liner (a AUTOINC(INCREMENT 99999999999999999999))", 30291},
      {"CREATE TABLE Liner (a INTEGER DEFAULT 1 DEFAULT 2)", 30299},
      {"CREATE TABLE Liner (a INTEGER, UNIQUE KEY (a))", 30268},
      {"CREATE TABLE :name (a INTEGER)", 30230},
  };
  for (const TCase& c : cases) {
    std::string message;
    EXPECT_EQ(NativeOfCreate([&] { Run(c.sql); }, &message), c.native) << c.sql << ": " << message;
  }
  // After every case has failed, Liner must not exist: no statement may leave a table behind.
  TQVXTable liner;
  liner.SetDatabaseName("ShipData");
  liner.SetTableName("Liner");
  EXPECT_FALSE(liner.Exists()) << "nothing is created when a step fails";
}

}  // namespace
}  // namespace qvx::testing
