// TShipQuery: the reports' queries through the engine's query component.

#include "app/reports/report_query.h"
#include "engine/query/query_component.h"

namespace app {
namespace {

// Each call forwards unchanged to the one engine query it owns, so reports written against
// TReportQuery run on the engine here and on TScriptedReportQuery in tests.
class TShipQuery final : public TReportQuery {
 public:
  explicit TShipQuery(const std::string& database_name) { query_.SetDatabaseName(database_name); }

  void SetSQL(const std::string& text) override { query_.SetSQL(text); }
  void Open() override { query_.Open(); }
  void Close() override { query_.Close(); }
  bool Eof() override { return query_.Eof(); }
  void Next() override { query_.Next(); }
  int64_t RecordCount() override { return query_.RecordCount(); }
  std::string FieldText(std::string_view name) override { return query_.FieldByName(name).AsString(); }

 private:
  qvx::TQVXQuery query_;
};

}  // namespace

// Every call returns a new query, owned by the caller, already bound to the named database.
std::unique_ptr<TReportQuery> MakeShipQuery(const std::string& database_name) {
  return std::make_unique<TShipQuery>(database_name);
}

}  // namespace app
