#pragma once
// Prompts for runs without a person at the screen (the screenshot program, the benchmarks): no
// prompt is expected, so each one is reported on the standard error, counted, and answered with
// the answer chosen at construction; file dialogs are cancelled and modal forms closed.

#include <optional>
#include <string>

#include "app/prompts.h"

namespace app {

class TUnattendedPrompts final : public TPrompts {
 public:
  explicit TUnattendedPrompts(int answer = mrCancel) : answer_(answer) {}

  int MessageBox(const std::string& text, const std::optional<std::string>& caption,
                 TMessageButtons buttons) override;
  int InformationBox(const std::string& text, const std::optional<std::string>& caption,
                     TMessageButtons buttons) override;
  void ShowException(const std::string& message) override;
  std::optional<std::string> SaveFileName(const TFileDialogRequest& request) override;
  std::optional<std::string> OpenFileName(const TFileDialogRequest& request) override;
  int ShowModal(QWidget& form) override;
  void PrintPreview(QWidget& report) override;
  void MoveFocus(QWidget& target) override;

  // How many prompts and exception displays came.
  int Unexpected() const { return unexpected_; }

 private:
  int answer_;
  int unexpected_ = 0;
};

}  // namespace app
