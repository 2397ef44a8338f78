#pragma once
// TScriptedPrompts: the prompts of a test. The test lists the prompts it expects, in order, with
// the answer each gives; every prompt the program shows is recorded and checked against the next
// expected one, and a prompt that differs, or comes when none is expected, fails the test. An
// expected prompt that never came fails it when the object ends. Focus moves are recorded apart
// and never fail a test.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/prompts.h"

namespace app::testing {

enum class TPromptKind { Message, Information, Exception, SaveFile, OpenFile, Modal, PrintPreview };

// One prompt as shown: its text (the message, or the form's objectName for a modal run and a
// print preview), its caption and buttons, and the file dialog's settings.
struct TPromptCall {
  TPromptKind Kind = TPromptKind::Message;
  std::string Text;
  std::optional<std::string> Caption;
  TMessageButtons Buttons = TMessageButtons::Ok;
  TFileDialogRequest Request;

  bool operator==(const TPromptCall& other) const;
};

std::string Describe(const TPromptCall& call);

class TScriptedPrompts final : public TPrompts {
 public:
  TScriptedPrompts() = default;
  ~TScriptedPrompts() override;
  TScriptedPrompts(const TScriptedPrompts&) = delete;
  TScriptedPrompts& operator=(const TScriptedPrompts&) = delete;

  // A message box and the button that answers it.
  TScriptedPrompts& ExpectMessage(const std::string& text, const std::optional<std::string>& caption,
                                  TMessageButtons buttons = TMessageButtons::Ok, int answer = mrOk);
  // A message box whose text holds fragment (an error's text that names positions and sizes),
  // answered with Ok.
  TScriptedPrompts& ExpectMessageHolding(const std::string& fragment,
                                         const std::optional<std::string>& caption);
  // A message box with the information icon and the button that answers it.
  TScriptedPrompts& ExpectInformation(const std::string& text, const std::optional<std::string>& caption,
                                      TMessageButtons buttons, int answer);
  TScriptedPrompts& ExpectException(const std::string& message);
  // A file dialog with these settings, answered with a path or cancelled (nullopt).
  TScriptedPrompts& ExpectSaveFile(const TFileDialogRequest& request, std::optional<std::string> answer);
  TScriptedPrompts& ExpectOpenFile(const TFileDialogRequest& request, std::optional<std::string> answer);
  // A modal run of the form of this objectName; while_shown runs while it is "open" and the run
  // ends with result.
  TScriptedPrompts& ExpectModal(const std::string& form_name, int result,
                                std::function<void(QWidget&)> while_shown = {});
  TScriptedPrompts& ExpectPrintPreview(const std::string& report_name);

  const std::vector<TPromptCall>& Calls() const { return calls_; }
  // objectNames of the controls that got the focus, in order.
  const std::vector<std::string>& FocusMoves() const { return focus_moves_; }
  bool AllShown() const { return expected_.empty(); }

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

 private:
  struct TExpected {
    TPromptCall Call;
    int Result = mrOk;
    std::optional<std::string> Path;
    std::function<void(QWidget&)> WhileShown;
    // The call's text is a fragment of the text shown.
    bool TextIsFragment = false;
  };
  // Records the call and takes the expectation it meets; nullopt (and a test failure) when it
  // meets none.
  std::optional<TExpected> Take(const TPromptCall& call);

  std::deque<TExpected> expected_;
  std::vector<TPromptCall> calls_;
  std::vector<std::string> focus_moves_;
};

}  // namespace app::testing
