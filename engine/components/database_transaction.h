#pragma once
// TQVXDatabaseTransaction: a transaction of a database component for one piece of work: started
// here, and rolled back on every way out of the scope that did not Commit() (an error, a try
// given up). A commit that fails has ended the transaction itself (see TQVXLocalSession::Commit),
// and nothing is left to roll back. A rollback that fails is not reported: the work's own error
// is the one to report.

#include "engine/components/database_component.h"

namespace qvx {

class TQVXDatabaseTransaction {
 public:
  // Errors of StartTransaction pass on ("Database already in transaction", a closed database).
  explicit TQVXDatabaseTransaction(TQVXDatabase& database) : database_(database) {
    database_.StartTransaction();
  }
  ~TQVXDatabaseTransaction() {
    if (committed_ || !database_.InTransaction()) return;
    try {
      database_.Rollback();
    } catch (...) {  // a destructor lets nothing pass; see above
    }
  }
  TQVXDatabaseTransaction(const TQVXDatabaseTransaction&) = delete;
  TQVXDatabaseTransaction& operator=(const TQVXDatabaseTransaction&) = delete;

  void Commit(bool flush) {
    database_.Commit(flush);
    committed_ = true;
  }

 private:
  TQVXDatabase& database_;
  bool committed_ = false;
};

}  // namespace qvx
