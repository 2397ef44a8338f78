#pragma once
// Engine dialogs whose answers a test lays down beforehand. Every prompt is recorded; a prompt
// that has no answer left fails the test at once (an unexpected question is a fault).

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/engine_dialogs.h"
#include "engine/components/wait_dialog.h"

namespace qvx::testing {

class TScriptedEngineDialogs : public TQVXEngineDialogs {
 public:
  // nullopt: the person chooses Cancel.
  void AnswerPassword(std::optional<std::string> password) { passwords_.push_back(std::move(password)); }
  void AnswerYesNo(bool yes) { yes_no_.push_back(yes); }

  bool AskPassword(std::string_view name, std::string& password) override {
    prompts_.push_back("password:" + std::string(name));
    if (passwords_.empty()) {
      ADD_FAILURE() << "unexpected password prompt";
      return false;
    }
    std::optional<std::string> answer = std::move(passwords_.front());
    passwords_.pop_front();
    if (!answer) return false;
    password = *answer;
    return true;
  }
  bool AskYesNo(std::string_view text) override {
    prompts_.push_back("question:" + std::string(text));
    if (yes_no_.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return false;
    }
    bool yes = yes_no_.front();
    yes_no_.pop_front();
    return yes;
  }
  void Inform(std::string_view text) override { prompts_.push_back("inform:" + std::string(text)); }
  void Warn(std::string_view text) override { prompts_.push_back("warn:" + std::string(text)); }
  void ProcessEvents() override { ++process_events_; }
  void HandleException() override {
    try {
      throw;
    } catch (const std::exception& error) {
      prompts_.push_back(std::string("exception:") + error.what());
    } catch (...) {
      prompts_.push_back("exception:?");
    }
  }
  // From now on the wait dialog is the engine's own form logic on clock (no window).
  void UseWaitForm(rtl::Clock& clock) { wait_form_clock_ = &clock; }

  std::unique_ptr<TQVXWaitDialog> CreateWaitDialog() override {
    if (wait_form_clock_ != nullptr) return std::make_unique<TfrmWait>(*wait_form_clock_);
    class Wait final : public TQVXWaitDialog {
     public:
      explicit Wait(TScriptedEngineDialogs& owner) : owner_(owner) {}
      void ShowWaitDialog(std::string_view message) override {
        owner_.prompts_.push_back("wait:" + std::string(message));
      }
      void SetProgress(int percent) override { owner_.progress_.push_back(percent); }
      bool Cancelled() const override {
        return owner_.cancel_at_percent_ >= 0 && !owner_.progress_.empty() &&
               owner_.progress_.back() >= owner_.cancel_at_percent_;
      }
      void CloseWaitDialog() override { owner_.prompts_.push_back("wait closed"); }

     private:
      TScriptedEngineDialogs& owner_;
    };
    return std::make_unique<Wait>(*this);
  }

  // The wait dialog reports Abort once progress reaches the percentage; -1 never.
  void CancelWaitAt(int percent) { cancel_at_percent_ = percent; }
  const std::vector<std::string>& Prompts() const { return prompts_; }
  const std::vector<int>& Progress() const { return progress_; }
  int ProcessEventsCount() const { return process_events_; }
  bool AllAnswersTaken() const { return passwords_.empty() && yes_no_.empty(); }

 private:
  std::deque<std::optional<std::string>> passwords_;
  std::deque<bool> yes_no_;
  std::vector<std::string> prompts_;
  std::vector<int> progress_;
  int process_events_ = 0;
  int cancel_at_percent_ = -1;
  rtl::Clock* wait_form_clock_ = nullptr;
};

}  // namespace qvx::testing
