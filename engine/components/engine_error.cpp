#include "engine/components/engine_error.h"

#include <array>

namespace qvx {
namespace {

// Indexed by -code - 1; -8 carries the caller's text.
constexpr std::array<std::string_view, 13> kEngineResultTexts = {
    "Error adding record",
    "Error updating record",
    "Error deleting record",
    "Error updating record - record was modified by other process",
    "Error deleting record - record was modified by other process",
    "Error updating record - record was deleted by other process",
    "Error deleting record - record was deleted by other process",
    "",
    "Cannot update record in temporary mode",
    "Cannot delete record in temporary mode",
    "Cannot cancel operation in temporary mode",
    "Record is locked",
    "Table is locked",
};

constexpr int32_t kCheckFailedCode = -8;

std::string ErrorTextOf(int32_t error_code, std::string_view text) {
  if (error_code == kCheckFailedCode) return std::string(text);
  return std::string(EngineResultText(error_code));
}

}  // namespace

std::string_view EngineResultText(int32_t error_code) {
  if (error_code > -1 || error_code < -13) return {};
  return kEngineResultTexts[static_cast<size_t>(-error_code - 1)];
}

EQVXEngineError::EQVXEngineError(int32_t error_code, std::string_view text)
    : data::EDatabaseError(std::string()),
      error_code_(error_code),
      error_text_(ErrorTextOf(error_code, text)) {
  SetMessage("Quovex Engine Error # " + std::to_string(error_code) + " " + error_text_);
}

void RaiseEngineError(int32_t error_code, std::string_view text) {
  throw EQVXEngineError(error_code, text);
}

void CheckEngineResult(int32_t error_code, std::string_view text) {
  if (error_code != 0) RaiseEngineError(error_code, text);
}

}  // namespace qvx
