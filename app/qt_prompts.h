#pragma once
// TQtPrompts: the prompts as the crew sees them, in Qt message boxes, file dialogs, modal dialogs
// and the print preview. A message box without a caption of its own shows the application title.

#include <string>

#include "app/prompts.h"

namespace app {

class TQtPrompts final : public TPrompts {
 public:
  explicit TQtPrompts(std::string application_title) : application_title_(std::move(application_title)) {}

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
  int RunMessageBox(int icon, const std::string& text, const std::optional<std::string>& caption,
                    TMessageButtons buttons);

  std::string application_title_;
};

// The filter of a file dialog as Qt writes it: "QVX (*.qvx)|*.qvx" becomes "QVX (*.qvx)" and
// ".qvx|*.qvx" becomes ".qvx (*.qvx)"; pairs are joined by ";;".
std::string QtFileFilter(const std::string& filter);

}  // namespace app
