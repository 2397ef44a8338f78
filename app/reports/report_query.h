#pragma once
// TReportQuery: what the reports need of a query over the vessel database - set the SQL text,
// open, walk the rows, count them and read a field's text. TShipQuery runs it through the engine's
// query component under a database name; tests give the reports rows of their own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace app {

class TReportQuery {
 public:
  virtual ~TReportQuery() = default;
  virtual void SetSQL(const std::string& text) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  virtual int64_t RecordCount() = 0;
  // The text form of the current row's field of that name.
  virtual std::string FieldText(std::string_view name) = 0;
};

// A query on the database known under database_name ("ShipData").
std::unique_ptr<TReportQuery> MakeShipQuery(const std::string& database_name);

}  // namespace app
