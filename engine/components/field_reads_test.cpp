// A field reads its value straight from the record when the column stores the field's own form.
// What it gives must be what the typed value of the column, converted to the field's form, gives:
// the same bytes, the same nulls, texts cut at the same whole characters, and texts that follow
// the locale settings of the moment.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/values/date_time_encoding.h"
#include "engine/values/qvx_variant.h"
#include "platform/data/field.h"
#include "platform/data/field_kinds.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text_encoding.h"

namespace qvx::testing {
namespace {

class FieldReadsTest : public ShipDataTest {
 protected:
  FieldReadsTest() : settings_(rtl::FormatSettings::Invariant()) {}

  static std::vector<ShipColumn> GaugeColumns() {
    // One column of each field kind the comparison handles. The number after a text type is its
    // size: six bytes for Vessel, four for Grade, five wide characters for Place.
    return {{"GaugeNo", data::ftAutoInc}, {"Cylinder", data::ftSmallint},  {"Stroke", data::ftWord},
            {"Reading", data::ftInteger}, {"Counter", data::ftLargeint},   {"Pressure", data::ftFloat},
            {"Cost", data::ftCurrency},   {"Ratio", data::ftBCD},          {"Alarm", data::ftBoolean},
            {"DateRead", data::ftDate},   {"TimeRead", data::ftTime},      {"TakenAt", data::ftDateTime},
            {"Stamp", data::ftTimeStamp}, {"Vessel", data::ftString, 6},   {"Grade", data::ftFixedChar, 4},
            {"Tag", data::ftGuid, 38},    {"Place", data::ftWideString, 5}};
  }

  // The field's native bytes as the typed value of its column converted to the field's form.
  static std::vector<uint8_t> NativeOfTypedValue(TQVXTable& table, const data::TField& field,
                                                 bool& not_null) {
    TQVXVariant value;
    // FieldNo counts from one while the record index counts from zero, hence the minus one.
    table.GetFieldValue(value, field.FieldNo() - 1, false);
    not_null = !value.IsNull();
    // The buffer is zeroed at the field's data size, so any bytes a shorter value leaves untouched
    // must also be zero in the field's own read.
    std::vector<uint8_t> native(static_cast<size_t>(field.DataSize()), 0);
    // A null gives all-zero bytes and not_null set to false.
    if (!not_null) return native;
    const auto put = [&](const void* bytes, size_t size) { std::memcpy(native.data(), bytes, size); };
    switch (field.DataType()) {
      case data::ftString:
      case data::ftFixedChar:
      case data::ftGuid: {
        const std::string text = value.GetAsString();
        // The UTF-8 text is cut at the field size without splitting a character. For example,
        // Vessel of six bytes keeps "MEØPO" from "MEØPORT", because Ø takes two bytes.
        put(text.data(), rtl::Utf8TruncatedLength(text, static_cast<size_t>(field.Size())));
        break;
      }
      case data::ftWideString: {
        const std::u16string text = value.GetAsWideString();
        // Counts UTF-16 units of two bytes each: Place of five units keeps "ME PO" from "ME PORT".
        put(text.data(), std::min(text.size(), static_cast<size_t>(field.Size())) * 2);
        break;
      }
      case data::ftSmallint: {
        int16_t v = 0;
        // GetConvertedValue writes the column's value, converted to the named basic type, into v.
        value.GetConvertedValue(bdtInt16, &v);
        put(&v, sizeof v);
        break;
      }
      case data::ftWord: {
        uint16_t v = 0;
        value.GetConvertedValue(bdtUInt16, &v);
        put(&v, sizeof v);
        break;
      }
      case data::ftInteger:
      case data::ftAutoInc: {
        int32_t v = 0;
        value.GetConvertedValue(bdtInt32, &v);
        put(&v, sizeof v);
        break;
      }
      case data::ftLargeint: {
        int64_t v = 0;
        value.GetConvertedValue(bdtInt64, &v);
        put(&v, sizeof v);
        break;
      }
      case data::ftFloat:
      case data::ftCurrency:
      case data::ftBCD: {
        double v = 0;
        value.GetConvertedValue(bdtDouble, &v);
        put(&v, sizeof v);
        break;
      }
      case data::ftBoolean: {
        // The field's form of a boolean is a 16-bit 1 or 0.
        const uint16_t v = value.GetAsBoolean() ? 1 : 0;
        put(&v, sizeof v);
        break;
      }
      case data::ftDate:
      case data::ftTime: {
        int32_t v = 0;
        // Date and Time both convert to 32-bit values; the field's type picks the conversion.
        value.GetConvertedValue(field.DataType() == data::ftDate ? bdtDate : bdtTime, &v);
        put(&v, sizeof v);
        break;
      }
      // Of the listed columns only DateTime and TimeStamp reach here. Both become a day number
      // plus milliseconds, copied into the field's date-time record.
      default: {
        TQVXDateTimeRec rec;
        value.GetConvertedValue(bdtDateTime, &rec);
        const data::TDateTimeRec v{rec.DayNumber, rec.Milliseconds};
        put(&v, sizeof v);
        break;
      }
    }
    return native;
  }

  // texts[i] goes to field i + 1, so sixteen texts fill every column after the AutoInc one, in the
  // order GaugeColumns gives.
  void AddGauge(const std::vector<std::string>& texts) {
    TQVXTable gauges;
    gauges.SetDatabaseName("ShipData");
    gauges.SetTableName("Gauges");
    gauges.Open();
    gauges.Insert();
    // The first column numbers itself.
    for (size_t i = 0; i < texts.size(); ++i)
      gauges.Fields()[static_cast<int32_t>(i + 1)].SetAsString(texts[i]);
    gauges.Post();
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(FieldReadsTest, EveryColumnGivesWhatItsTypedValueGives) {
  CreateShipTable("Gauges", GaugeColumns(), {{"ByGauge", "GaugeNo", {data::ixPrimary}}});
  // The first row carries extremes: the smallest Smallint, the largest Word, the smallest Integer,
  // the largest Largeint, and multibyte texts.
  AddGauge({"-32768", "65535", "-2147483648", "9223372036854775807", "-1.5E-300", "1234.5678", "0.125",
            "True", "2/29/2000", "23:59:59", "12/31/9999 23:59:59", "1/1/0001", "ÅÆØ", "KVX7",
            "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "Århus"});
  // The second row holds zeros and three empty texts, which are stored as nulls.
  AddGauge({"0", "0", "0", "0", "0", "0", "0", "False", "3/7/2009", "0:00:00", "3/7/2009", "3/7/2009 6:30:00",
            "", "", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", ""});
  // Every column left null but the tag.
  AddGauge(
      {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", ""});
  // The fourth row's Vessel, Grade and Place texts are longer than their columns, for the cut
  // checks further down.
  AddGauge({"32767", "1", "2147483647", "-9223372036854775807", "1.7976931348623157E308", "-0.01", "-7",
            "True", "12/31/9999", "12:00:00", "1/1/0001 0:00:01", "12/31/9999 23:59:59", "MEØPORT", "KORVEX",
            "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "ME PORT"});

  TQVXTable gauges;
  gauges.SetDatabaseName("ShipData");
  gauges.SetTableName("Gauges");
  gauges.SetIndexName("ByGauge");
  gauges.Open();
  int rows = 0;
  int nulls = 0;
  for (gauges.First(); !gauges.Eof(); gauges.Next(), ++rows) {
    for (int32_t i = 0; i < gauges.Fields().Count(); ++i) {
      const data::TField& field = gauges.Fields()[i];
      SCOPED_TRACE(field.FieldName() + " of row " + std::to_string(rows));
      bool expected_not_null = false;
      const std::vector<uint8_t> expected = NativeOfTypedValue(gauges, field, expected_not_null);
      std::vector<uint8_t> native(static_cast<size_t>(field.DataSize()), 0);
      // GetData fills the buffer and returns whether the field has a value; both must match the
      // typed path.
      EXPECT_EQ(field.GetData(native.data()), expected_not_null);
      EXPECT_EQ(native, expected);
      EXPECT_EQ(field.IsNull(), !expected_not_null);
      nulls += field.IsNull() ? 1 : 0;
    }
  }
  EXPECT_EQ(rows, 4);
  // An empty text is stored as null as well.
  EXPECT_EQ(nulls, 12 + 3 + 3);

  // Texts cut at whole characters, and the texts of the fields as the settings give them.
  gauges.First();
  gauges.Next();
  gauges.Next();
  // Three moves from First reach the fourth row, where the texts were cut.
  gauges.Next();
  EXPECT_EQ(gauges.FieldByName("Vessel").AsString(), "MEØPO");
  // Grade holds four characters, so "KORVEX" reads "KORV".
  EXPECT_EQ(gauges.FieldByName("Grade").AsString(), "KORV");
  EXPECT_EQ(gauges.FieldByName("Place").AsString(), "ME PO");
  gauges.First();
  EXPECT_EQ(gauges.FieldByName("Vessel").AsString(), "ÅÆØ");
  EXPECT_EQ(gauges.FieldByName("Cylinder").AsString(), "-32768");
  EXPECT_EQ(gauges.FieldByName("Counter").AsString(), "9223372036854775807");
  EXPECT_EQ(gauges.FieldByName("DateRead").AsString(), "2/29/2000");
  EXPECT_EQ(gauges.FieldByName("Cost").AsString(), "1234.5678");
  // A comma decimal separator and dotted day-first dates. The same fields then read differently
  // without moving the cursor.
  rtl::FormatSettings nordic = rtl::FormatSettings::Invariant();
  nordic.DecimalSeparator = ",";
  nordic.DateSeparator = ".";
  nordic.ShortDateFormat = "dd/mm/yyyy";
  rtl::ScopedFormatSettings scoped(nordic);
  EXPECT_EQ(gauges.FieldByName("DateRead").AsString(), "29.02.2000");
  EXPECT_EQ(gauges.FieldByName("Cost").AsString(), "1234,5678");
  gauges.Next();
  // The second row's "3/7/2009" reads day first under the dd/mm/yyyy format with "." separators.
  EXPECT_EQ(gauges.FieldByName("DateRead").AsString(), "07.03.2009");
  // An empty text reads back as "" and also counts as null.
  EXPECT_EQ(gauges.FieldByName("Vessel").AsString(), "");
  EXPECT_TRUE(gauges.FieldByName("Vessel").IsNull());
  gauges.Next();
  // The third row's nulls read as empty texts.
  EXPECT_EQ(gauges.FieldByName("DateRead").AsString(), "");
  EXPECT_EQ(gauges.FieldByName("Reading").AsString(), "");
}

// The texts a program sees of each kind of value, pinned: the same data set read over two tables
// whose columns stand in other places and of other types, reopened between them, so that a field
// never reads a column the earlier table placed where its own now lies.
TEST_F(FieldReadsTest, TextsOfValuesStayPinnedAcrossReopeningOnAnotherTable) {
  struct Case {
    const char* number;    // the Integer column
    const char* large;     // the Largeint column
    const char* reading;   // the Float column
    const char* date;      // the Date column
    const char* taken_at;  // the DateTime column
  };
  // Each text is both what is written and what AsString must give back. The last row is all empty
  // and so all null.
  const std::vector<Case> cases = {
      {"0", "0", "0", "12/30/1899", "12/30/1899"},
      {"-2147483648", "-9223372036854775807", "-1.5E-300", "1/1/0001", "1/1/0001 00:00:01"},
      {"2147483647", "9223372036854775807", "-1.23456789012346E300", "12/31/9999", "12/31/9999 23:59:59"},
      {"-1", "-10", "0.1", "2/29/1600", "2/29/2000 12:00:00"},
      {"100", "1000000000000", "1E15", "3/1/1700", "12/31/1899 06:30:00"},
      {"7", "-7", "1.23456789012346E17", "1/1/1900", "3/7/2009"},
      {"", "", "", "", ""},
  };
  CreateShipTable("Numbers",
                  {{"RowNo", data::ftAutoInc},
                   {"Number", data::ftInteger},
                   {"Large", data::ftLargeint},
                   {"Reading", data::ftFloat},
                   {"DateRead", data::ftDate},
                   {"TakenAt", data::ftDateTime}},
                  {{"ByRow", "RowNo", {data::ixPrimary}}});
  // The same columns in other places, the texts first.
  CreateShipTable("Texts",
                  {{"RowNo", data::ftAutoInc},
                   {"TakenAt", data::ftString, 24},
                   {"DateRead", data::ftString, 12},
                   {"Reading", data::ftString, 24},
                   {"Large", data::ftString, 24},
                   {"Number", data::ftString, 12}},
                  {{"ByRow", "RowNo", {data::ixPrimary}}});
  for (const char* name : {"Numbers", "Texts"}) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    table.Open();
    for (const Case& c : cases) {
      table.Insert();
      // Fields are set by name, so each table's column order does not matter.
      for (const auto& [column, text] :
           std::vector<std::pair<const char*, const char*>>{{"Number", c.number},
                                                            {"Large", c.large},
                                                            {"Reading", c.reading},
                                                            {"DateRead", c.date},
                                                            {"TakenAt", c.taken_at}})
        table.FieldByName(column).SetAsString(text);
      table.Post();
    }
  }

  TQVXTable table;
  table.SetDatabaseName("ShipData");
  // Only the table name changes between opens; both tables have a ByRow index.
  table.SetIndexName("ByRow");
  // Numbers is read again after Texts, so fields left from the Texts layout would show in the
  // third pass.
  for (const char* name : {"Numbers", "Texts", "Numbers"}) {
    table.Close();
    table.SetTableName(name);
    table.Open();
    size_t row = 0;
    for (table.First(); !table.Eof(); table.Next(), ++row) {
      // The assertion stops the test before cases[row] could read past the end.
      ASSERT_LT(row, cases.size());
      const Case& c = cases[row];
      SCOPED_TRACE(std::string(name) + " row " + std::to_string(row));
      EXPECT_EQ(table.FieldByName("Number").AsString(), c.number);
      EXPECT_EQ(table.FieldByName("Large").AsString(), c.large);
      EXPECT_EQ(table.FieldByName("Reading").AsString(), c.reading);
      EXPECT_EQ(table.FieldByName("DateRead").AsString(), c.date);
      EXPECT_EQ(table.FieldByName("TakenAt").AsString(), c.taken_at);
      // Only the empty Number text gives a null.
      EXPECT_EQ(table.FieldByName("Number").IsNull(), *c.number == '\0');
    }
    // Every case row came back, and no more.
    EXPECT_EQ(row, cases.size());
  }
}

TEST_F(FieldReadsTest, AFieldReadsTheRowBeingEditedAndTheRowItMovesTo) {
  CreateShipTable("Gauges", GaugeColumns(), {{"ByGauge", "GaugeNo", {data::ixPrimary}}});
  AddGauge({"1", "1", "10", "100", "1.5", "1", "1", "True", "3/7/2009", "6:00:00", "3/7/2009", "3/7/2009",
            "PORT", "A", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "ONE"});
  AddGauge({"2", "2", "20", "200", "2.5", "2", "2", "False", "3/8/2009", "7:00:00", "3/8/2009", "3/8/2009",
            "STBD", "B", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "TWO"});
  TQVXTable gauges;
  gauges.SetDatabaseName("ShipData");
  gauges.SetTableName("Gauges");
  gauges.SetIndexName("ByGauge");
  gauges.Open();
  gauges.First();
  // These field references are taken once and reused across Edit, Cancel, Next and Post. The test
  // expects them to read whichever row is current.
  data::TField& reading = gauges.FieldByName("Reading");
  data::TField& vessel = gauges.FieldByName("Vessel");
  data::TField& date = gauges.FieldByName("DateRead");
  EXPECT_EQ(reading.AsString(), "10");
  gauges.Edit();
  reading.SetAsInteger(11);
  vessel.SetAsString("AFT");
  // Clear makes the date null in the row being edited.
  date.Clear();
  EXPECT_EQ(reading.AsString(), "11");
  EXPECT_EQ(vessel.AsString(), "AFT");
  EXPECT_TRUE(date.IsNull());
  // After Cancel the fields read the stored row again.
  gauges.Cancel();
  EXPECT_EQ(reading.AsString(), "10");
  EXPECT_EQ(vessel.AsString(), "PORT");
  EXPECT_EQ(date.AsString(), "3/7/2009");
  gauges.Next();
  EXPECT_EQ(reading.AsString(), "20");
  EXPECT_EQ(vessel.AsString(), "STBD");
  EXPECT_EQ(date.AsString(), "3/8/2009");
  gauges.Edit();
  vessel.SetAsString("FWD");
  // Post stores "FWD" in the second row. Moving away with First and back with Last shows it was
  // kept.
  gauges.Post();
  gauges.First();
  EXPECT_EQ(vessel.AsString(), "PORT");
  gauges.Last();
  EXPECT_EQ(vessel.AsString(), "FWD");
}

}  // namespace
}  // namespace qvx::testing
