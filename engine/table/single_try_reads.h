#pragma once
// TQVXSingleTryReads: for its lifetime the reads of one session of a database try the table's
// read lock once instead of waiting for it; the statement that holds it does the waiting itself,
// with pauses of its own, and asks whether a read was refused. Only a database that other
// processes write refuses reads (a multi-user database file); elsewhere the scope changes nothing.

#include <cstdint>

#include "engine/table/database_data.h"

namespace qvx {

class TQVXSingleTryReads {
 public:
  TQVXSingleTryReads(TQVXDatabaseData& database, int32_t session_id)
      : database_(database), session_id_(session_id) {
    database_.BeginSingleTryReads(session_id_);
  }
  ~TQVXSingleTryReads() { End(); }
  TQVXSingleTryReads(const TQVXSingleTryReads&) = delete;
  TQVXSingleTryReads& operator=(const TQVXSingleTryReads&) = delete;

  // Ends the scope at once; whether a read of the session was refused within it.
  bool EndAndTellRefused() noexcept { return End() > 0; }

 private:
  int32_t End() noexcept {
    if (ended_) return refused_;
    ended_ = true;
    refused_ = database_.EndSingleTryReads(session_id_);
    return refused_;
  }

  TQVXDatabaseData& database_;
  int32_t session_id_;
  bool ended_ = false;
  int32_t refused_ = 0;
};

}  // namespace qvx
