/*
 * Reads and writes the current Lubricant record of a product table and asks whether other tables
 * name a product. AddProduct and UpdateProduct put the table into insert or edit, then hand over
 * to PostName, which writes the trimmed, upper-cased name and posts. ProductUsedBy runs one
 * existence query chosen by the kind of use.
 */
#include "app/vessel/oil_store.h"

#include "app/vessel/ship_query.h"
#include "engine/components/table_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/scope_guard.h"

namespace app::vessel {
namespace {

// Readings falls out of the switch to the MeasuredData statement, which also serves any value
// outside the enum.
const char* UseStatement(TProductUse use) {
  switch (use) {
    case TProductUse::Engines:
      return "SELECT ProductId  FROM ShipEngine where ProductId = :ProductID";
    case TProductUse::CylinderUnits:
      return "SELECT ProductId  FROM Cylinder where ProductId = :ProductID";
    case TProductUse::Readings:
      break;
  }
  return "SELECT ProductId  FROM MeasuredData where ProductId = :ProductID";
}

// Writes the name into the record the table is inserting or editing and posts it.
void PostName(qvx::TQVXTable& products, std::string_view name) {
  // The guard is never dismissed, so Cancel also runs after a successful post; the tests show the
  // posted name kept.
  rtl::ScopeGuard cancel([&products] { products.Cancel(); });
  products.FieldByName("ProductName").SetAsString(rtl::AnsiUpperCase(std::string(data::TrimText(name))));
  products.Post();
}

}  // namespace

std::string ProductNameOf(qvx::TQVXTable& products) {
  return FieldText(products, "ProductName");
}

int64_t ProductIdOf(qvx::TQVXTable& products) {
  return rtl::StrToInt64(FieldText(products, "ProductId"));
}

void AddProduct(qvx::TQVXTable& products, std::string_view name) {
  products.Insert();
  PostName(products, name);
}

void UpdateProduct(qvx::TQVXTable& products, std::string_view name) {
  products.Edit();
  PostName(products, name);
}

bool ProductUsedBy(qvx::TQVXTable& products, TProductUse use, int64_t product_id) {
  TShipStatement statement(products.DatabaseName(), UseStatement(use));
  // The result is true as soon as the statement returns any row.
  return !statement.Bind("ProductID", product_id).Open().Eof();
}

}  // namespace app::vessel
