#pragma once
// START TRANSACTION, COMMIT [FLUSH] and ROLLBACK: they act on the database component through
// which the query reaches its database, so a transaction spans the following statements of the
// text and of later queries on that database until it ends. None of them counts rows.

#include "engine/statements/sql_command.h"

namespace qvx {

class TQVXSQLStartTransaction final : public TQVXSQLCommand {
 public:
  TQVXSQLStartTransaction(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

 protected:
  void Parse() override;
};

class TQVXSQLCommit final : public TQVXSQLCommand {
 public:
  TQVXSQLCommit(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;
  bool Flush() const { return flush_; }

 protected:
  void Parse() override;

 private:
  bool flush_ = false;
};

class TQVXSQLRollback final : public TQVXSQLCommand {
 public:
  TQVXSQLRollback(TQVXLexer& lexer, TQVXDataSet& query);
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

 protected:
  void Parse() override;
};

}  // namespace qvx
