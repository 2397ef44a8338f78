#pragma once
// TProgramEngine: the database engine of the program, started once before any form and ended
// after all of them: the engine globals with the SQL layer's parsers and the query layer's nodes
// installed, and the dialogs through which the engine asks the person (the program's own forms;
// silent when none are given).

#include <memory>

#include "engine/table/engine_hooks.h"

namespace qvx {
class TQVXEngineDialogs;
class TQVXEngineGlobals;
}  // namespace qvx

namespace rtl {
class FileSystem;
}

namespace app {

class TProgramEngine {
 public:
  // dialogs and file_system are borrowed and must outlive the engine; nullptr file_system: the
  // operating system's.
  explicit TProgramEngine(qvx::TQVXEngineDialogs* dialogs = nullptr, rtl::FileSystem* file_system = nullptr);
  ~TProgramEngine();
  TProgramEngine(const TProgramEngine&) = delete;
  TProgramEngine& operator=(const TProgramEngine&) = delete;

 private:
  qvx::TQVXEngineHooks hooks_;
  std::unique_ptr<qvx::TQVXEngineGlobals> globals_;
};

}  // namespace app
