#pragma once
// TEngineDialogsForm: the program's forms for the questions, notices and progress of the
// database engine. Questions and notices go through the prompts (so tests script them), the
// engine's exceptions to the exception display, pending events run through Qt, and long
// operations get the wait dialog "Please Wait..." (TWaitForm). A database that refuses its
// password gets the password prompt "Database authentication" (TPasswordForm), run modally
// through the prompts: OK hands the typed text to the engine, Cancel gives none.

#include <memory>
#include <string>
#include <string_view>

#include "engine/components/engine_dialogs.h"

namespace rtl {
class Clock;
}

namespace app {

class TPrompts;

inline constexpr const char* kEngineConfirmCaption = "Confirm";
inline constexpr const char* kEngineInformationCaption = "Information";
inline constexpr const char* kEngineWarningCaption = "Warning";

class TEngineDialogsForm final : public qvx::TQVXEngineDialogs {
 public:
  // prompts and clock are borrowed; the clock times the wait dialog's show rule.
  TEngineDialogsForm(TPrompts& prompts, rtl::Clock& clock) : prompts_(prompts), clock_(clock) {}

  bool AskPassword(std::string_view name, std::string& password) override;
  bool AskYesNo(std::string_view text) override;
  void Inform(std::string_view text) override;
  void Warn(std::string_view text) override;
  void ProcessEvents() override;
  void HandleException() override;
  std::unique_ptr<qvx::TQVXWaitDialog> CreateWaitDialog() override;

 private:
  TPrompts& prompts_;
  rtl::Clock& clock_;
};

}  // namespace app
