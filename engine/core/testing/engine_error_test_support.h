#pragma once
// Test helpers that catch the engine error an action raises.

#include <gtest/gtest.h>

#include <string>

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

// The message of the engine error that action raises, or "no engine error".
template <class Action>
std::string EngineErrorText(Action action) {
  try {
    action();
  } catch (const EQVXException& error) {
    return error.Message();
  }
  return "no engine error";
}

}  // namespace qvx::testing
