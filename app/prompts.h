#pragma once
// TPrompts: the one way the program talks to the user outside its own windows. Every message box,
// question, exception display, file dialog, modal run of a form and print preview goes through
// it, and so does every focus move that a handler makes. The program shows them with TQtPrompts;
// tests script them (app/testing/scripted_prompts.h), so a prompt that a test did not expect
// fails it.

#include <exception>
#include <optional>
#include <string>

class QWidget;

namespace app {

// The buttons of a message box.
enum class TMessageButtons { Ok, OkCancel, YesNo };

// Modal results, with the values the forms have always used.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrYes = 6,
  mrNo = 7,
};

// A message box without a caption of its own shows the application title.
inline const std::optional<std::string> kNoCaption = std::nullopt;

// A file dialog's settings: the filter ("QVX (*.qvx)|*.qvx"), the extension added when none is
// typed, the folder it opens in and the file name it proposes. A save dialog asks before it
// names an existing file unless AskBeforeReplace is off.
struct TFileDialogRequest {
  std::string Filter;
  std::string DefaultExtension;
  std::string InitialFolder;
  std::string FileName;
  bool AskBeforeReplace = true;
};

class TPrompts {
 public:
  virtual ~TPrompts() = default;

  // A message box; returns the button pressed as its modal result (mrOk, mrCancel, mrYes, mrNo).
  virtual int MessageBox(const std::string& text, const std::optional<std::string>& caption,
                         TMessageButtons buttons) = 0;
  // A message box with the information icon; returns the button pressed as MessageBox does.
  virtual int InformationBox(const std::string& text, const std::optional<std::string>& caption,
                             TMessageButtons buttons) = 0;
  // The application's display of an exception that no handler caught.
  virtual void ShowException(const std::string& message) = 0;
  // The chosen path, or nothing when the dialog was cancelled.
  virtual std::optional<std::string> SaveFileName(const TFileDialogRequest& request) = 0;
  virtual std::optional<std::string> OpenFileName(const TFileDialogRequest& request) = 0;
  // Runs a form modally and returns its modal result (mrOk 1, mrCancel 2, or what the form set).
  virtual int ShowModal(QWidget& form) = 0;
  // Shows a report in the print preview, from which the user prints. A report that lays out its
  // own pages (app/print_report.h) sets the paper and paints them; any other is drawn as shown.
  virtual void PrintPreview(QWidget& report) = 0;
  // Moves the keyboard focus to a control.
  virtual void MoveFocus(QWidget& target) = 0;

  // OK-only message box.
  void ShowMessage(const std::string& text, const std::optional<std::string>& caption = kNoCaption) {
    MessageBox(text, caption, TMessageButtons::Ok);
  }
  // The exception display of a caught exception: its message, or a fixed text for one that is
  // not a std::exception.
  void ShowCaughtException(const std::exception_ptr& error);
};

}  // namespace app
