#include "app/engine_dialogs_form.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <stdexcept>
#include <string>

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
  prompts_.ExpectMessage("Database needs repair. Repair it now?", "Confirm", TMessageButtons::YesNo, mrYes)
      .ExpectMessage("Database needs repair. Repair it now?", "Confirm", TMessageButtons::YesNo, mrNo)
      .ExpectMessage("The database was converted to the current format", "Information")
      .ExpectMessage("Table 'SampleData' was not copied whole", "Warning")
      .ExpectException("Cannot open table 'ShipEngine'");
  EXPECT_TRUE(dialogs_.AskYesNo("Database needs repair. Repair it now?"));
  EXPECT_FALSE(dialogs_.AskYesNo("Database needs repair. Repair it now?"));
  dialogs_.Inform("The database was converted to the current format");
  dialogs_.Warn("Table 'SampleData' was not copied whole");
  try {
    throw std::runtime_error("Cannot open table 'ShipEngine'");
  } catch (...) {
    dialogs_.HandleException();
  }
}

TEST_F(EngineDialogsFormTest, PasswordPromptNeverShowsAndAnswersCancel) {
  std::string password = "unchanged";
  EXPECT_FALSE(dialogs_.AskPassword("", password));
  EXPECT_EQ(password, "unchanged");
  EXPECT_TRUE(prompts_.Calls().empty());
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
  wait_clock_.Advance(499);
  form->SetProgress(10);
  EXPECT_TRUE(form->isHidden()) << "not before 500 ms";
  wait_clock_.Advance(1);
  form->SetProgress(10);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->lMessage().text().toStdString(), "Copy Table...");
  EXPECT_EQ(form->pb().value(), 10);
  EXPECT_FALSE(form->Cancelled());
  form->btnCancel().click();
  EXPECT_TRUE(form->Cancelled());
  form->CloseWaitDialog();
  EXPECT_TRUE(form->isHidden());

  // Past half-way when the time comes: it never shows.
  form->ShowWaitDialog("Restructure Table...");
  EXPECT_FALSE(form->Cancelled());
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
  form->btnBgMode().click();
  EXPECT_TRUE(form->isHidden());
  EXPECT_FALSE(form->Cancelled());
  form->CloseWaitDialog();
}

TEST_F(EngineDialogsFormTest, OperationThatEndsWithinHalfASecondNeverShowsTheDialog) {
  auto made = dialogs_.CreateWaitDialog();
  auto& form = dynamic_cast<TWaitForm&>(*made);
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
