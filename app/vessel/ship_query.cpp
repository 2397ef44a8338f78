/*
 * Wraps one query per statement on a named database and passes identifiers only as bound
 * parameters, with the integer width chosen by range.
 */
#include "app/vessel/ship_query.h"

#include <limits>

namespace app::vessel {

TShipStatement::TShipStatement(const std::string& database_name, const std::string& statement) {
  query_.SetDatabaseName(database_name);
  query_.SetSQL(statement);
}

TShipStatement& TShipStatement::Bind(std::string_view name, int64_t id) {
  BindId(query_, name, id);
  return *this;
}

qvx::TQVXQuery& TShipStatement::Open() {
  query_.Open();
  return query_;
}

void TShipStatement::Exec() {
  query_.ExecSQL();
}

void BindId(qvx::TQVXQuery& query, std::string_view name, int64_t id) {
  data::TParam& param = query.Params().ParamByName(name);
  // For example, 12 is bound as an integer, while 3000000000 lies past the int32 maximum and goes
  // as a large integer.
  if (id >= std::numeric_limits<int32_t>::min() && id <= std::numeric_limits<int32_t>::max()) {
    param.SetAsInteger(static_cast<int32_t>(id));
  } else {
    param.SetAsLargeInt(id);
  }
}

std::string FieldText(qvx::TQVXDataSet& rows, std::string_view field_name) {
  return rows.FieldByName(field_name).AsString();
}

}  // namespace app::vessel
