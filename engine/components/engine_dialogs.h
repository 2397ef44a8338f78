#pragma once
// The questions, notices and progress the engine's components show to a person, behind one
// interface, so that the engine holds no user interface of its own. The default implementation
// answers silently, a console one serves command-line programs, the application registers its
// forms, and tests script the answers.

#include <memory>
#include <string>
#include <string_view>

namespace qvx {

// A progress dialog of a long operation. It appears only when the operation is still running and
// at most half done 500 ms after ShowWaitDialog; Close ends it.
class TQVXWaitDialog {
 public:
  virtual ~TQVXWaitDialog() = default;
  virtual void ShowWaitDialog(std::string_view message) = 0;
  // 0 .. 100.
  virtual void SetProgress(int percent) = 0;
  // The person pressed "Abort"; the operation stops at its next progress call.
  virtual bool Cancelled() const = 0;
  virtual void CloseWaitDialog() = 0;
  // Whether the operation should let pending window messages run now: the dialog keeps that to
  // at most once in its event interval. A dialog without one answers true every time.
  virtual bool EventsDue() { return true; }
};

class TQVXEngineDialogs {
 public:
  virtual ~TQVXEngineDialogs() = default;
  // The password prompt ("Database authentication"); name is shown above the field. True with
  // the typed text in password when the person chose OK. The text is never kept elsewhere.
  virtual bool AskPassword(std::string_view name, std::string& password) = 0;
  // A confirmation with Yes and No; true for Yes.
  virtual bool AskYesNo(std::string_view text) = 0;
  // An information box with OK.
  virtual void Inform(std::string_view text) = 0;
  // A warning box with OK.
  virtual void Warn(std::string_view text) = 0;
  // Lets pending window messages run during a long operation.
  virtual void ProcessEvents() = 0;
  // Shows the error being handled (called inside a catch block) where it must not escape, as the
  // application's exception display does.
  virtual void HandleException() = 0;
  virtual std::unique_ptr<TQVXWaitDialog> CreateWaitDialog() = 0;
};

// Shows nothing: no password is given, questions are answered No, notices and errors are
// dropped, and the wait dialog is never cancelled.
class TQVXSilentDialogs : public TQVXEngineDialogs {
 public:
  bool AskPassword(std::string_view name, std::string& password) override;
  bool AskYesNo(std::string_view text) override;
  void Inform(std::string_view text) override;
  void Warn(std::string_view text) override;
  void ProcessEvents() override {}
  void HandleException() override {}
  std::unique_ptr<TQVXWaitDialog> CreateWaitDialog() override;
};

// Asks on the terminal: questions and notices go to the error stream, answers come from the
// input stream; the password is read with the terminal's echo off. Progress is not drawn.
class TQVXConsoleDialogs : public TQVXEngineDialogs {
 public:
  bool AskPassword(std::string_view name, std::string& password) override;
  bool AskYesNo(std::string_view text) override;
  void Inform(std::string_view text) override;
  void Warn(std::string_view text) override;
  void ProcessEvents() override {}
  void HandleException() override;
  std::unique_ptr<TQVXWaitDialog> CreateWaitDialog() override;
};

}  // namespace qvx
