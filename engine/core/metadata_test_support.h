#pragma once
// Test helpers shared by the tests of the engine containers and the table definitions.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/core/qvx_exception.h"

namespace qvx::testing {

// Runs action, which must raise an engine error, and returns it.
template <class Action>
EQVXException EngineErrorOf(Action action) {
  try {
    action();
  } catch (const EQVXException& error) {
    return error;
  }
  ADD_FAILURE() << "no engine error raised";
  return EQVXException(0, "none");
}

inline std::vector<uint8_t> BytesOf(TQVXMemoryStream& stream) {
  const auto* data = stream.Memory();
  return std::vector<uint8_t>(data, data + stream.Size());
}

// A stream holding the bytes, positioned at the start.
inline void Fill(TQVXMemoryStream& stream, const std::vector<uint8_t>& bytes) {
  stream.SetSize(0);
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

}  // namespace qvx::testing
