/*
 * Turns the cursor's record-operation result codes into EQVXEngineError and recognizes refusals
 * caused by a duplicate key. Each code from -1 to -13 takes its fixed text from a table, except
 * -8, which takes the text of the caught engine error passed in by the caller. IsKeyViolation
 * accepts an engine exception with native code 30319 or 30320, or a -8 error whose text ends in
 * one of those codes.
 */
#include "engine/components/engine_error.h"

#include <array>
#include <charconv>

#include "engine/core/qvx_exception.h"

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
constexpr int32_t kPrimaryKeyViolated = 30319;
constexpr int32_t kUniqueViolated = 30320;

bool IsKeyViolationCode(int32_t native_error) {
  return native_error == kPrimaryKeyViolated || native_error == kUniqueViolated;
}

// The native code an engine error's text ends with (see EQVXException); 0 without one.
int32_t NativeErrorOfText(std::string_view text) {
  constexpr std::string_view kMarker = " - Native error: ";
  const size_t at = text.rfind(kMarker);
  if (at == std::string_view::npos) return 0;
  // Only the text after the last marker is read, with its leading blanks skipped.
  std::string_view code = text.substr(at + kMarker.size());
  while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
  // The number must fill the rest of the text: "30320 more" leaves characters after it and gives
  // 0, as does a code that cannot be parsed.
  return error == std::errc() && end == code.data() + code.size() ? value : 0;
}

std::string ErrorTextOf(int32_t error_code, std::string_view text) {
  // For any other code the caller's text is dropped, so -9 with "ignored" still carries its fixed
  // text.
  if (error_code == kCheckFailedCode) return std::string(text);
  return std::string(EngineResultText(error_code));
}

}  // namespace

std::string_view EngineResultText(int32_t error_code) {
  // Code -3, for example, reads entry 2, "Error deleting record"; codes outside -1 to -13 give an
  // empty text.
  if (error_code > -1 || error_code < -13) return {};
  return kEngineResultTexts[static_cast<size_t>(-error_code - 1)];
}

EQVXEngineError::EQVXEngineError(int32_t error_code, std::string_view text)
    : data::EDatabaseError(std::string()),
      error_code_(error_code),
      error_text_(ErrorTextOf(error_code, text)) {
  // The base is built with an empty message because the text is known only once error_text_ is
  // set; SetMessage fills it in here.
  SetMessage("Quovex Engine Error # " + std::to_string(error_code) + " " + error_text_);
}

bool IsKeyViolation(const std::exception& error) {
  if (const auto* engine = dynamic_cast<const EQVXException*>(&error))
    return IsKeyViolationCode(engine->NativeError());
  if (const auto* refused = dynamic_cast<const EQVXEngineError*>(&error))
    return refused->ErrorCode() == kCheckFailedCode &&
           IsKeyViolationCode(NativeErrorOfText(refused->ErrorText()));
  return false;
}

void RaiseEngineError(int32_t error_code, std::string_view text) {
  throw EQVXEngineError(error_code, text);
}

void CheckEngineResult(int32_t error_code, std::string_view text) {
  if (error_code != 0) RaiseEngineError(error_code, text);
}

}  // namespace qvx
