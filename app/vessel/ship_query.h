#pragma once
// The queries of the vessel layer: each made for one statement on the database known by its
// name ("ShipData") and freed with its owner. Identifiers reach a statement only as parameters.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/query/query_component.h"

namespace app::vessel {

// A query of the statement on the database of that name; Open or ExecSQL runs it.
class TShipStatement {
 public:
  TShipStatement(const std::string& database_name, const std::string& statement);
  TShipStatement(const TShipStatement&) = delete;
  TShipStatement& operator=(const TShipStatement&) = delete;

  // Gives the parameter :name the identifier.
  TShipStatement& Bind(std::string_view name, int64_t id);
  qvx::TQVXQuery& Open();
  void Exec();
  qvx::TQVXQuery& Query() { return query_; }

 private:
  qvx::TQVXQuery query_;
};

// Gives the query's parameter :name the identifier: as an integer where it fits one, else as a
// large integer (which then matches no stored identifier).
void BindId(qvx::TQVXQuery& query, std::string_view name, int64_t id);

// The text of the current row's field.
std::string FieldText(qvx::TQVXDataSet& rows, std::string_view field_name);

}  // namespace app::vessel
