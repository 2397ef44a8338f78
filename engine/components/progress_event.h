#pragma once
// The progress callback of the components' long operations (row copy, table copy, import,
// restructure, database copy): the operation reports how far it is in percent, and the handler
// may stop it by clearing continue_work.

#include <cstdint>
#include <functional>

namespace data {
class TComponent;
}

namespace qvx {

using TQVXProgressEvent =
    std::function<void(data::TComponent& sender, int32_t percent_done, bool& continue_work)>;

}  // namespace qvx
