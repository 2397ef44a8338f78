#pragma once
// EQVXEngineError: the data-set error of a refused record operation. The cursor's record
// operations (edit, cancel, post, delete) do not raise for the ordinary refusals of the storage;
// they leave a result code, -1 .. -13, and for -8 a text. The data-set component turns a non-zero
// code into this error, whose message is "Quovex Engine Error # <code> <text>". Being a database
// error of the data-set layer, it is caught wherever those are; no component name is put in
// front of it.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/data/database_error.h"

namespace qvx {

class EQVXEngineError : public data::EDatabaseError {
 public:
  // text is used only for code -8 (the message of the engine error the cursor caught).
  EQVXEngineError(int32_t error_code, std::string_view text);

  int32_t ErrorCode() const noexcept { return error_code_; }
  const std::string& ErrorText() const noexcept { return error_text_; }

 private:
  int32_t error_code_;
  std::string error_text_;
};

// The fixed text of a result code; -8 and codes outside -1 .. -13 have none.
std::string_view EngineResultText(int32_t error_code);

// Whether the error refused a record because another record has its key: a primary key or a
// unique constraint (30319, 30320), raised by the engine or reported by a cursor's post (-8, whose
// text is the engine error's and ends with its native code).
bool IsKeyViolation(const std::exception& error);

[[noreturn]] void RaiseEngineError(int32_t error_code, std::string_view text);
// Nothing for 0; any other code raises.
void CheckEngineResult(int32_t error_code, std::string_view text);

}  // namespace qvx
