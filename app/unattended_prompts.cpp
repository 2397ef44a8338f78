/*
 * Answers every prompt without waiting. Message boxes and exception displays print to stderr and
 * add one to the count, and file dialogs and modal runs return as cancelled.
 */
#include "app/unattended_prompts.h"

#include <QtWidgets/QWidget>
#include <cstdio>

namespace app {

int TUnattendedPrompts::MessageBox(const std::string& text, const std::optional<std::string>& caption,
                                   TMessageButtons) {
  // A missing caption prints as "no caption". The buttons are ignored, so answer_ is returned even
  // when it is not one of them.
  std::fprintf(stderr, "prompt: %s (%s)\n", text.c_str(), caption.value_or("no caption").c_str());
  ++unexpected_;
  return answer_;
}

int TUnattendedPrompts::InformationBox(const std::string& text, const std::optional<std::string>& caption,
                                       TMessageButtons buttons) {
  // Counted once, through MessageBox.
  return MessageBox(text, caption, buttons);
}

void TUnattendedPrompts::ShowException(const std::string& message) {
  std::fprintf(stderr, "exception: %s\n", message.c_str());
  ++unexpected_;
}

std::optional<std::string> TUnattendedPrompts::SaveFileName(const TFileDialogRequest&) {
  return std::nullopt;
}

std::optional<std::string> TUnattendedPrompts::OpenFileName(const TFileDialogRequest&) {
  return std::nullopt;
}

int TUnattendedPrompts::ShowModal(QWidget&) {
  return mrCancel;
}

void TUnattendedPrompts::PrintPreview(QWidget&) {}

void TUnattendedPrompts::MoveFocus(QWidget& target) {
  target.setFocus();
}

}  // namespace app
