#pragma once
// TQVXSQLDelete: DELETE FROM [MEMORY] [file.]table [[AS] alias] [PASSWORD 'text'] [WHERE
// condition]. The rows are found first, by their ids, and then deleted. Outside a transaction the
// statement holds the table's write locks and deletes in one transaction, so a failure leaves
// the table unchanged; it makes one attempt only.

#include <memory>

#include "engine/statements/sql_command.h"

namespace qvx {

class TQVXRowFinder;

class TQVXSQLDelete final : public TQVXSQLCommand {
 public:
  TQVXSQLDelete(TQVXLexer& lexer, TQVXDataSet& query);
  ~TQVXSQLDelete() override;
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

  const TQVXTableReference& Reference() const;

 protected:
  void Parse() override;

 private:
  int64_t DeleteRows(TQVXTable& table);

  std::unique_ptr<TQVXRowFinder> finder_;
};

}  // namespace qvx
