#pragma once
// Why the vessel database refused a write of the crew's: the reason the forms tell apart, and the
// text of the error that refused it.

#include <exception>
#include <functional>
#include <string>

namespace qvx {
class TQVXDatabase;
}

namespace app::vessel {

struct TWriteRefusal {
  enum class TReason {
    // Another record has the key (a sample's engine and running hours are unique).
    DuplicateKey,
    // The vessel database's file cannot be written: it was opened read-only.
    ReadOnlyFile,
    // Anything else: the disk (full, failing), a value that is no number, ...
    Failure,
  };
  TReason Reason = TReason::Failure;
  std::string Message;
};

// Told of a refused write before its work is undone.
using TReportRefusal = std::function<void(const TWriteRefusal&)>;

// The refusal that error stands for, on the database the write went to.
TWriteRefusal RefusalOf(const std::exception& error, const qvx::TQVXDatabase& database);

}  // namespace app::vessel
