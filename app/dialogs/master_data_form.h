#pragma once
// TMasterDataForm: the base of the dialogs that keep the vessel's master data (engines, cylinder
// oils, the oil of each cylinder unit). Each shows modally; showing it runs its FormShow, and
// every way out (a pick ends with result 1, Close and Esc with 2) runs its FormClose first.
// Both run under the guard of the prompts' exception display.

#include "app/prompts.h"
#include "app/vessel_form.h"

class QShowEvent;

namespace app {

class TMasterDataForm : public TVesselForm {
 public:
  TMasterDataForm(TPrompts& prompts, const char* name, const char* caption, QWidget* parent = nullptr);

  virtual void FormShow() = 0;
  virtual void FormClose() = 0;

  void done(int result) override;
  // Esc, and the window's close box, end the form as Close does.
  void reject() override { done(mrCancel); }

 protected:
  void showEvent(QShowEvent* event) override;
  TPrompts& Prompts() const { return prompts_; }
  void MoveFocus(QWidget& target) { prompts_.MoveFocus(target); }
  // Runs a handler under the guard (for the forms' signal connections).
  void Guarded(const std::function<void()>& handler);

 private:
  TPrompts& prompts_;
};

}  // namespace app
