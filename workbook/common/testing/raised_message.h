#pragma once
// Test helper of the workbook folders: the message of the error an action raises.

#include <functional>
#include <string>

#include "platform/rtl/exception.h"

namespace workbook::testing {

// The message of the run-time error the action raises, or "(nothing raised)".
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const rtl::Exception& error) {
    return error.Message();
  }
  return "(nothing raised)";
}

}  // namespace workbook::testing
