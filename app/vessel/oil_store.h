#pragma once
// The cylinder oils: the name of the current Lubricant record of the cylinder oil dialog's table
// (shown by its grid), a new or changed name written into it, and where a product is in use.

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {
class TQVXTable;
}

namespace app::vessel {

std::string ProductNameOf(qvx::TQVXTable& products);
// The current record's ProductID; rtl's EConvertError when the table shows no product.
int64_t ProductIdOf(qvx::TQVXTable& products);

// Inserts a product, or rewrites the current one, with the name as typed, stored trimmed and in
// upper case. A refused name (a duplicate) is cancelled, so that the table does not stay in the
// half-made change, and its error passes on.
void AddProduct(qvx::TQVXTable& products, std::string_view name);
void UpdateProduct(qvx::TQVXTable& products, std::string_view name);

// The records that may name a product.
enum class TProductUse {
  Engines,
  CylinderUnits,
  Readings,
};
// Whether a record of that kind names the product, on the database of the table.
bool ProductUsedBy(qvx::TQVXTable& products, TProductUse use, int64_t product_id);

}  // namespace app::vessel
