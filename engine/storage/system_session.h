#pragma once
// The session under which the engine creates, changes and commits a database's own structures
// (system files, table definitions, index rebuilds). Connected sessions are numbered from 0; no
// connection ever has this id.

#include <cstdint>

namespace qvx {

inline constexpr int32_t kSystemSession = -2;

}  // namespace qvx
