/*
 * Implements the scripted prompts of a test. The Expect methods queue expectations in a deque.
 * Every prompt method builds a TPromptCall from its arguments and hands it to Take, which records
 * it, pops the front expectation and compares the two. A match returns that expectation's answer,
 * path or modal result. A mismatch or an empty queue adds a non-fatal gtest failure, and the
 * prompt method then falls back to a cancel-like answer. Expectations must therefore be queued
 * before the code under test shows its prompts.
 */
#include "app/testing/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>
#include <utility>

namespace app::testing {
namespace {

// Names used only in failure text; the trailing return covers a value outside the enumerators.
const char* KindName(TPromptKind kind) {
  switch (kind) {
    case TPromptKind::Message:
      return "message";
    case TPromptKind::Information:
      return "information box";
    case TPromptKind::Exception:
      return "exception";
    case TPromptKind::SaveFile:
      return "save dialog";
    case TPromptKind::OpenFile:
      return "open dialog";
    case TPromptKind::Modal:
      return "modal form";
    case TPromptKind::PrintPreview:
      return "print preview";
  }
  return "prompt";
}

const char* ButtonsName(TMessageButtons buttons) {
  switch (buttons) {
    case TMessageButtons::Ok:
      return "OK";
    case TMessageButtons::OkCancel:
      return "OK/Cancel";
    case TMessageButtons::YesNo:
      return "Yes/No";
  }
  return "?";
}

}  // namespace

// Compares every field, and the file dialog settings one by one. A nullopt caption differs from an
// empty caption. Kinds without a file dialog compare equal there because both sides hold a
// default-built request.
bool TPromptCall::operator==(const TPromptCall& other) const {
  return Kind == other.Kind && Text == other.Text && Caption == other.Caption && Buttons == other.Buttons &&
         Request.Filter == other.Request.Filter &&
         Request.DefaultExtension == other.Request.DefaultExtension &&
         Request.InitialFolder == other.Request.InitialFolder && Request.FileName == other.Request.FileName &&
         Request.AskBeforeReplace == other.Request.AskBeforeReplace;
}

std::string Describe(const TPromptCall& call) {
  std::string text = std::string(KindName(call.Kind)) + " \"" + call.Text + "\"";
  if (call.Kind == TPromptKind::Message || call.Kind == TPromptKind::Information) {
    // Caption and buttons are described only for the two message kinds, the only ones whose
    // callers choose them.
    text += call.Caption ? " caption \"" + *call.Caption + "\"" : std::string(" with no caption of its own");
    text += std::string(" buttons ") + ButtonsName(call.Buttons);
  }
  if (call.Kind == TPromptKind::SaveFile || call.Kind == TPromptKind::OpenFile) {
    text += " filter \"" + call.Request.Filter + "\" extension \"" + call.Request.DefaultExtension +
            "\" folder \"" + call.Request.InitialFolder + "\" file \"" + call.Request.FileName + "\"";
    if (!call.Request.AskBeforeReplace) text += " without a replace question";
  }
  return text;
}

// Each expectation left in the queue adds one failure, in queued order; AllShown lets a test check
// the same thing earlier.
TScriptedPrompts::~TScriptedPrompts() {
  for (const TExpected& missing : expected_)
    ADD_FAILURE() << "expected prompt never shown: " << Describe(missing.Call);
}

TScriptedPrompts& TScriptedPrompts::ExpectMessage(const std::string& text,
                                                  const std::optional<std::string>& caption,
                                                  TMessageButtons buttons, int answer) {
  TExpected expected;
  expected.Call = {TPromptKind::Message, text, caption, buttons, {}};
  expected.Result = answer;
  expected_.push_back(std::move(expected));
  return *this;
}

TScriptedPrompts& TScriptedPrompts::ExpectMessageHolding(const std::string& fragment,
                                                         const std::optional<std::string>& caption) {
  ExpectMessage(fragment, caption);
  // Builds a plain Ok message expectation answered with mrOk, then flags it. Take turns the flag
  // into a substring test, so the fragment must appear verbatim in the shown text.
  expected_.back().TextIsFragment = true;
  return *this;
}

TScriptedPrompts& TScriptedPrompts::ExpectInformation(const std::string& text,
                                                      const std::optional<std::string>& caption,
                                                      TMessageButtons buttons, int answer) {
  TExpected expected;
  expected.Call = {TPromptKind::Information, text, caption, buttons, {}};
  expected.Result = answer;
  expected_.push_back(std::move(expected));
  return *this;
}

TScriptedPrompts& TScriptedPrompts::ExpectException(const std::string& message) {
  TExpected expected;
  // An exception display has no caption or buttons of its own, so these fixed values match what
  // ShowException passes and the two compare equal.
  expected.Call = {TPromptKind::Exception, message, std::nullopt, TMessageButtons::Ok, {}};
  expected_.push_back(std::move(expected));
  return *this;
}

TScriptedPrompts& TScriptedPrompts::ExpectSaveFile(const TFileDialogRequest& request,
                                                   std::optional<std::string> answer) {
  TExpected expected;
  // The text stays empty for file dialogs, so only the request's settings decide the match; an
  // answer of nullopt stands for a cancelled dialog.
  expected.Call = {TPromptKind::SaveFile, "", std::nullopt, TMessageButtons::Ok, request};
  expected.Path = std::move(answer);
  expected_.push_back(std::move(expected));
  return *this;
}

TScriptedPrompts& TScriptedPrompts::ExpectOpenFile(const TFileDialogRequest& request,
                                                   std::optional<std::string> answer) {
  TExpected expected;
  expected.Call = {TPromptKind::OpenFile, "", std::nullopt, TMessageButtons::Ok, request};
  expected.Path = std::move(answer);
  expected_.push_back(std::move(expected));
  return *this;
}

TScriptedPrompts& TScriptedPrompts::ExpectModal(const std::string& form_name, int result,
                                                std::function<void(QWidget&)> while_shown) {
  TExpected expected;
  // The form is matched by objectName, so a form without one matches only an empty form_name.
  expected.Call = {TPromptKind::Modal, form_name, std::nullopt, TMessageButtons::Ok, {}};
  expected.Result = result;
  expected.WhileShown = std::move(while_shown);
  expected_.push_back(std::move(expected));
  return *this;
}

TScriptedPrompts& TScriptedPrompts::ExpectPrintPreview(const std::string& report_name) {
  TExpected expected;
  expected.Call = {TPromptKind::PrintPreview, report_name, std::nullopt, TMessageButtons::Ok, {}};
  expected_.push_back(std::move(expected));
  return *this;
}

std::optional<TScriptedPrompts::TExpected> TScriptedPrompts::Take(const TPromptCall& call) {
  // Every call is recorded before the check, so Calls also lists the prompts that failed the test.
  calls_.push_back(call);
  if (expected_.empty()) {
    ADD_FAILURE() << "unexpected prompt: " << Describe(call);
    return std::nullopt;
  }
  // The expectation is used up either way, so one wrong prompt fails the test once.
  TExpected met = std::move(expected_.front());
  expected_.pop_front();
  // A fragment is met by any text that holds it.
  if (met.TextIsFragment && call.Text.find(met.Call.Text) != std::string::npos) met.Call.Text = call.Text;
  // When the fragment is absent, the expected text keeps the fragment, this comparison fails, and
  // the failure shows the fragment as expected.
  if (!(met.Call == call)) {
    ADD_FAILURE() << "unexpected prompt: " << Describe(call) << "\n  expected: " << Describe(met.Call);
    return std::nullopt;
  }
  return met;
}

int TScriptedPrompts::MessageBox(const std::string& text, const std::optional<std::string>& caption,
                                 TMessageButtons buttons) {
  std::optional<TExpected> met = Take({TPromptKind::Message, text, caption, buttons, {}});
  if (met) return met->Result;
  // Unmatched message: YesNo answers mrNo, Ok answers mrOk and OkCancel answers mrCancel, so the
  // answer is always one of the box's own buttons.
  return buttons == TMessageButtons::YesNo ? mrNo : (buttons == TMessageButtons::Ok ? mrOk : mrCancel);
}

int TScriptedPrompts::InformationBox(const std::string& text, const std::optional<std::string>& caption,
                                     TMessageButtons buttons) {
  std::optional<TExpected> met = Take({TPromptKind::Information, text, caption, buttons, {}});
  if (met) return met->Result;
  return buttons == TMessageButtons::YesNo ? mrNo : (buttons == TMessageButtons::Ok ? mrOk : mrCancel);
}

void TScriptedPrompts::ShowException(const std::string& message) {
  Take({TPromptKind::Exception, message, std::nullopt, TMessageButtons::Ok, {}});
}

std::optional<std::string> TScriptedPrompts::SaveFileName(const TFileDialogRequest& request) {
  std::optional<TExpected> met =
      Take({TPromptKind::SaveFile, "", std::nullopt, TMessageButtons::Ok, request});
  // An unmatched dialog behaves as a cancelled one.
  return met ? met->Path : std::nullopt;
}

std::optional<std::string> TScriptedPrompts::OpenFileName(const TFileDialogRequest& request) {
  std::optional<TExpected> met =
      Take({TPromptKind::OpenFile, "", std::nullopt, TMessageButtons::Ok, request});
  return met ? met->Path : std::nullopt;
}

int TScriptedPrompts::ShowModal(QWidget& form) {
  std::optional<TExpected> met =
      Take({TPromptKind::Modal, form.objectName().toStdString(), std::nullopt, TMessageButtons::Ok, {}});
  // An unmatched modal run ends as cancelled, and the popped expectation's while_shown action is
  // not run.
  if (!met) return mrCancel;
  // The action gets the real form, so it can fill the form's controls before the result is
  // returned to the caller.
  if (met->WhileShown) met->WhileShown(form);
  return met->Result;
}

void TScriptedPrompts::PrintPreview(QWidget& report) {
  Take({TPromptKind::PrintPreview, report.objectName().toStdString(), std::nullopt, TMessageButtons::Ok, {}});
}

// Focus moves consume no expectation and never fail a test; the target still gets Qt's focus with
// OtherFocusReason.
void TScriptedPrompts::MoveFocus(QWidget& target) {
  focus_moves_.push_back(target.objectName().toStdString());
  target.setFocus(Qt::OtherFocusReason);
}

}  // namespace app::testing
