/*
 * Drives TEngineDialogsForm against scripted prompts and a fake clock. Each question, notice and
 * exception must reach the prompts with its expected text and caption. The password form must hand
 * back its typed text only on OK. The wait form must show only once 500 ms have passed, and only
 * while progress is still low. The fixture builds the dialogs on the same prompts and clock that
 * the tests drive, so each wait_clock_.Advance moves the wait form's timing.
 */
#include "app/engine_dialogs_form.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <stdexcept>
#include <string>

#include "app/password_form.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"
#include "app/wait_form.h"
#include "platform/rtl/clock.h"

namespace app {
namespace {

using testing::TScriptedPrompts;

class EngineDialogsFormTest : public ::testing::Test {
 protected:
  QApplication& application_ = testing::TestApplication();
  rtl::FakeClock wait_clock_;
  TScriptedPrompts prompts_;
  TEngineDialogsForm dialogs_{prompts_, wait_clock_};
};

TEST_F(EngineDialogsFormTest, QuestionsAndNoticesGoThroughThePromptsWithTheirCaptions) {
  // The two identical questions differ only in their scripted answer, so the first AskYesNo must
  // give true and the second false.
  prompts_.ExpectMessage("Database needs repair. Repair it now?", "Confirm", TMessageButtons::YesNo, mrYes)
      .ExpectMessage("Database needs repair. Repair it now?", "Confirm", TMessageButtons::YesNo, mrNo)
      .ExpectMessage("The database was converted to the current format", "Information")
      .ExpectMessage("Table 'SampleData' was not copied whole", "Warning")
      .ExpectException("Cannot open table 'ShipEngine'");
  EXPECT_TRUE(dialogs_.AskYesNo("Database needs repair. Repair it now?"));
  EXPECT_FALSE(dialogs_.AskYesNo("Database needs repair. Repair it now?"));
  dialogs_.Inform("The database was converted to the current format");
  dialogs_.Warn("Table 'SampleData' was not copied whole");
  // HandleException reads the exception in flight, so it has to be called inside the catch block.
  try {
    throw std::runtime_error("Cannot open table 'ShipEngine'");
  } catch (...) {
    dialogs_.HandleException();
  }
}

TEST_F(EngineDialogsFormTest, PasswordPromptGivesTheTypedTextOnOkAndNothingOnCancel) {
  // typed builds one script step: it checks that the form arrives with an empty edit, then types
  // text into it as a person would before the scripted button is pressed.
  auto typed = [](const char* text) {
    return [text](QWidget& shown) {
      auto& form = dynamic_cast<TPasswordForm&>(shown);
      EXPECT_EQ(form.Pass().text().toStdString(), "");
      form.Pass().setText(text);
    };
  };
  // The middle run types text and is then cancelled, which shows that typed text is never handed
  // over without OK.
  prompts_.ExpectModal("QVXPassDialog", mrOk, typed("Tide-2009"))
      .ExpectModal("QVXPassDialog", mrCancel, typed("half typed"))
      .ExpectModal("QVXPassDialog", mrOk, typed(""));
  // password starts non-empty, so the first OK visibly replaces it and the Cancel visibly keeps
  // it.
  std::string password = "before";
  EXPECT_TRUE(dialogs_.AskPassword("", password));
  EXPECT_EQ(password, "Tide-2009");
  EXPECT_FALSE(dialogs_.AskPassword("", password));
  EXPECT_EQ(password, "Tide-2009") << "Cancel gives nothing";
  EXPECT_TRUE(dialogs_.AskPassword("", password));
  EXPECT_EQ(password, "") << "an empty entry is an empty password";
}

TEST_F(EngineDialogsFormTest, PasswordFormLayoutAndButtons) {
  TPasswordForm form("ShipData");
  EXPECT_EQ(form.objectName().toStdString(), "QVXPassDialog");
  EXPECT_EQ(form.windowTitle().toStdString(), "Database authentication");
  EXPECT_EQ(form.size(), QSize(216, 118));
  const auto* label = form.findChild<QLabel*>("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Password:");
  EXPECT_EQ(form.lbName().text().toStdString(), "ShipData");
  EXPECT_EQ(form.Pass().echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.cbOk().text().toStdString(), "OK");
  EXPECT_TRUE(form.cbOk().isDefault());
  EXPECT_EQ(form.cbCancel().text().toStdString(), "Cancel");
  // Every typed character shows as "*".
  EXPECT_EQ(form.Pass().style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &form.Pass()),
            '*');
  // Clicking the buttons sets the dialog's result without a modal run, which checks their wiring
  // to accept and reject directly.
  form.cbOk().click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  form.cbCancel().click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(EngineDialogsFormTest, WaitDialogShowsAfterHalfASecondOnlyWhileAtMostHalfDone) {
  auto made = dialogs_.CreateWaitDialog();
  auto* form = dynamic_cast<TWaitForm*>(made.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle().toStdString(), "Please Wait...");
  EXPECT_EQ(form->size(), QSize(312, 118));
  EXPECT_EQ(form->btnCancel().text().toStdString(), "Abort");
  EXPECT_EQ(form->btnBgMode().text().toStdString(), "Background Mode");

  form->SetProgress(0);
  form->ShowWaitDialog("Copy Table...");
  // Here the SetProgress calls on either side of the mark drive the show: at 499 ms the form stays
  // hidden, and one millisecond later the same call shows it.
  wait_clock_.Advance(499);
  form->SetProgress(10);
  EXPECT_TRUE(form->isHidden()) << "not before 500 ms";
  wait_clock_.Advance(1);
  form->SetProgress(10);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->lMessage().text().toStdString(), "Copy Table...");
  EXPECT_EQ(form->pb().value(), 10);
  EXPECT_FALSE(form->Cancelled());
  // Abort sets the flag that Cancelled reports.
  form->btnCancel().click();
  EXPECT_TRUE(form->Cancelled());
  form->CloseWaitDialog();
  EXPECT_TRUE(form->isHidden());

  // Past half-way when the time comes: it never shows.
  form->ShowWaitDialog("Restructure Table...");
  // A new ShowWaitDialog starts with Cancelled false again, whatever the previous operation did.
  EXPECT_FALSE(form->Cancelled());
  // Progress is 60, past half-way, before the 500 ms tick, so the timer leaves the form hidden.
  form->SetProgress(60);
  wait_clock_.Advance(500);
  form->ShowFormOnTimer();
  EXPECT_TRUE(form->isHidden());
  form->CloseWaitDialog();

  // Background Mode hides it while the operation goes on.
  form->SetProgress(0);
  form->ShowWaitDialog("Repairing Database...");
  wait_clock_.Advance(500);
  form->ShowFormOnTimer();
  ASSERT_TRUE(form->isVisible());
  // Background Mode hides the form without setting Cancelled, so the operation is not aborted.
  form->btnBgMode().click();
  EXPECT_TRUE(form->isHidden());
  EXPECT_FALSE(form->Cancelled());
  form->CloseWaitDialog();
}

TEST_F(EngineDialogsFormTest, OperationThatEndsWithinHalfASecondNeverShowsTheDialog) {
  auto made = dialogs_.CreateWaitDialog();
  auto& form = dynamic_cast<TWaitForm&>(*made);
  // The close comes before the 500 ms mark, so a later tick and pending events must still leave
  // the form hidden, and its rules must record that it was never shown.
  form.ShowWaitDialog("Copy Table...");
  form.SetProgress(40);
  form.CloseWaitDialog();
  wait_clock_.Advance(1000);
  form.ShowFormOnTimer();
  QApplication::processEvents();
  EXPECT_TRUE(form.isHidden());
  EXPECT_FALSE(form.Rules().Shown());
}

}  // namespace
}  // namespace app
