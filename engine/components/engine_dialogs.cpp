/*
 * Implements the two built-in dialog sets. The silent set declines every question and drops every
 * notice. The console set writes prompts and notices to the error stream and reads its answers
 * from standard input. Both return a wait dialog that draws nothing and is never cancelled.
 * TEchoOff hides a typed password for the length of one read.
 */
#include "engine/components/engine_dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <exception>
#include <iostream>

namespace qvx {
namespace {

class TQVXQuietWaitDialog final : public TQVXWaitDialog {
 public:
  void ShowWaitDialog(std::string_view) override {}
  void SetProgress(int) override {}
  bool Cancelled() const override { return false; }
  void CloseWaitDialog() override {}
};

// Turns the terminal's echo off for its lifetime, when the input is a terminal.
class TEchoOff {
 public:
  TEchoOff() {
    // When stdin is not a terminal, tcgetattr fails and echo stays as it is; active_ stays false,
    // so the destructor restores nothing.
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // TCSAFLUSH discards input that was typed but not yet read, so earlier keystrokes do not end
    // up in the password.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

bool TQVXSilentDialogs::AskPassword(std::string_view, std::string&) {
  return false;
}

bool TQVXSilentDialogs::AskYesNo(std::string_view) {
  return false;
}

void TQVXSilentDialogs::Inform(std::string_view) {}

void TQVXSilentDialogs::Warn(std::string_view) {}

std::unique_ptr<TQVXWaitDialog> TQVXSilentDialogs::CreateWaitDialog() {
  return std::make_unique<TQVXQuietWaitDialog>();
}

bool TQVXConsoleDialogs::AskPassword(std::string_view name, std::string& password) {
  std::cerr << "Database authentication";
  if (!name.empty()) std::cerr << " - " << name;
  std::cerr << "\nPassword: " << std::flush;
  std::string typed;
  bool read = false;
  {
    TEchoOff echo_off;
    read = static_cast<bool>(std::getline(std::cin, typed));
  }
  std::cerr << '\n';
  // End of input or a read error counts as a refusal, and password is left untouched.
  if (!read) return false;
  password = std::move(typed);
  return true;
}

bool TQVXConsoleDialogs::AskYesNo(std::string_view text) {
  std::cerr << text << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  // Any answer starting with y or Y means Yes; an empty line or end of input means No.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

void TQVXConsoleDialogs::Inform(std::string_view text) {
  std::cerr << text << '\n';
}

void TQVXConsoleDialogs::Warn(std::string_view text) {
  std::cerr << "Warning: " << text << '\n';
}

void TQVXConsoleDialogs::HandleException() {
  try {
    // Rethrows the exception being handled; called outside a catch block, this ends the program
    // through std::terminate.
    throw;
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
  } catch (...) {  // the console shows whatever was thrown
    std::cerr << "Unknown error\n";
  }
}

std::unique_ptr<TQVXWaitDialog> TQVXConsoleDialogs::CreateWaitDialog() {
  return std::make_unique<TQVXQuietWaitDialog>();
}

}  // namespace qvx
