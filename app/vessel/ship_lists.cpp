/*
 * Reads the three lists the forms offer, each with its own query on the named database. Each walks
 * the result rows to the end and converts each identifier field's text to an int32. The statement
 * owns its query, which is released when the function returns, after the items have been copied
 * out.
 */
#include "app/vessel/ship_lists.h"

#include "app/vessel/ship_query.h"
#include "platform/rtl/number_conversion.h"

namespace app::vessel {
namespace {

// ORDER BY 1 sorts on the first selected column, the designation, so identifiers come in name
// order.
constexpr const char* kEngineListStatement = "SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1";
constexpr const char* kOilListStatement = "SELECT ProductName, ProductID FROM Lubricant ORDER BY 1";
// The join on EngineID drops any sample whose engine is not in ShipEngine, so the fixture's sample
// of engine 9 is never listed.
constexpr const char* kSampleListStatement =
    "SELECT a.SampleID, b.EngineDesignation , a.DateSampled"
    " FROM SampleData a, ShipEngine b Where a.EngineID = b.EngineID "
    " ORDER BY a.DateSampled DESC";

}  // namespace

std::vector<TEngineItem> EngineItems(const std::string& database_name) {
  TShipStatement statement(database_name, kEngineListStatement);
  qvx::TQVXQuery& rows = statement.Open();
  std::vector<TEngineItem> items;
  for (; !rows.Eof(); rows.Next())
    items.push_back({FieldText(rows, "EngineDesignation"), rtl::StrToInt(FieldText(rows, "EngineID"))});
  return items;
}

std::vector<TOilItem> OilItems(const std::string& database_name) {
  TShipStatement statement(database_name, kOilListStatement);
  qvx::TQVXQuery& rows = statement.Open();
  std::vector<TOilItem> items;
  for (; !rows.Eof(); rows.Next())
    items.push_back({FieldText(rows, "ProductName"), rtl::StrToInt(FieldText(rows, "ProductID"))});
  return items;
}

std::vector<TSampleItem> SampleItems(const std::string& database_name) {
  TShipStatement statement(database_name, kSampleListStatement);
  qvx::TQVXQuery& rows = statement.Open();
  std::vector<TSampleItem> items;
  for (; !rows.Eof(); rows.Next())
    items.push_back({rtl::StrToInt(FieldText(rows, "SampleID")), FieldText(rows, "EngineDesignation"),
                     FieldText(rows, "DateSampled")});
  return items;
}

}  // namespace app::vessel
