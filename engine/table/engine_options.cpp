#include "engine/table/engine_options.h"

#include "engine/table/engine_hooks.h"

namespace qvx {

const TQVXEngineOptions& EngineOptionsOf(const TQVXEngineHooks* hooks) {
  // A constant, not state: every context without options of its own reads the same defaults.
  static const TQVXEngineOptions kDefaults;
  return hooks != nullptr && hooks->Options != nullptr ? *hooks->Options : kDefaults;
}

}  // namespace qvx
