/*
 * Checks the pieces that every prompt goes through. The guards show any thrown value in the
 * exception display and tell whether their body ran to the end. The scripted prompts answer in the
 * scripted order and record each call. A prompt that was not expected, one shown with a different
 * caption, or one that was expected but never shown each fails the enclosing test. A bar-separated
 * file filter becomes a Qt name filter.
 */
#include "app/prompts.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QtWidgets/QDialog>
#include <stdexcept>
#include <string>

#include "app/handler_guard.h"
#include "app/qt_prompts.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"

namespace app {
namespace {

using testing::TScriptedPrompts;

TEST(HandlerGuardTest, SendsEveryExceptionToTheExceptionDisplay) {
  TScriptedPrompts prompts;
  prompts.ExpectException("Database file '/vessel/Data/ShipData.qvx' does not exist")
      .ExpectException("Unknown exception");
  // RunGuarded returns false when the body threw. A non-std::exception value such as 42 shows the
  // fixed "Unknown exception" text.
  EXPECT_FALSE(RunGuarded(
      prompts, [] { throw std::runtime_error("Database file '/vessel/Data/ShipData.qvx' does not exist"); }));
  EXPECT_FALSE(RunGuarded(prompts, [] { throw 42; }));
  int runs = 0;
  EXPECT_TRUE(RunGuarded(prompts, [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  // A guarded signal handler: the exception stops at the guard.
  auto handler = Guard(prompts, [] { throw std::logic_error("Axis Minimum Value must be <= Maximum"); });
  prompts.ExpectException("Axis Minimum Value must be <= Maximum");
  EXPECT_NO_THROW(handler());
  EXPECT_TRUE(prompts.AllShown());
}

TEST(ScriptedPromptsTest, RecordsEachPromptAndAnswersAsScripted) {
  // A QApplication must exist before the QDialog below is created.
  testing::TestApplication();
  TScriptedPrompts prompts;
  TFileDialogRequest backup{"QVX (*.qvx)|*.qvx", "qvx", "/vessel/Data", "07-Mar-2009-9321483"};
  prompts
      .ExpectMessage("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                     TMessageButtons::OkCancel, mrCancel)
      .ExpectMessage("Invalid Date!", kNoCaption)
      .ExpectSaveFile(backup, "/vessel/Data/07-Mar-2009-9321483.qvx")
      .ExpectOpenFile({".qvx|*.qvx", ".qvx", "/vessel/Data", ""}, std::nullopt)
      .ExpectModal("FormSearchEngineData", mrOk);
  EXPECT_EQ(prompts.MessageBox("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                               TMessageButtons::OkCancel),
            mrCancel);
  prompts.ShowMessage("Invalid Date!");
  EXPECT_EQ(prompts.SaveFileName(backup), "/vessel/Data/07-Mar-2009-9321483.qvx");
  EXPECT_EQ(prompts.OpenFileName({".qvx|*.qvx", ".qvx", "/vessel/Data", ""}), std::nullopt);
  QDialog search;
  search.setObjectName("FormSearchEngineData");
  EXPECT_EQ(prompts.ShowModal(search), mrOk);
  // Focus moves are kept apart, by object name, so Calls still holds exactly the five scripted
  // prompts.
  prompts.MoveFocus(search);
  ASSERT_EQ(prompts.Calls().size(), 5u);
  // Call 1 is ShowMessage with kNoCaption. The recorded caption stays empty rather than becoming
  // the application title.
  EXPECT_EQ(prompts.Calls()[1].Caption, std::nullopt);
  EXPECT_EQ(prompts.FocusMoves(), std::vector<std::string>{"FormSearchEngineData"});
}

TEST(ScriptedPromptsTest, UnexpectedOrDifferentPromptsFailTheTest) {
  // Each block must raise exactly one non-fatal failure containing the given text. The third block
  // fails only when its prompts object is destroyed at the end of the block.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedPrompts prompts;
        prompts.ShowMessage("HELP", "Message");
      },
      "unexpected prompt: message \"HELP\" caption \"Message\"");
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedPrompts prompts;
        prompts.ExpectMessage("Please select an Engine Designation", "Value Missing");
        prompts.ShowMessage("Please select an Engine Designation");
      },
      "with no caption of its own");
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedPrompts prompts;
        prompts.ExpectMessage("The Backup File has been created.", "Backup Complete");
      },
      "expected prompt never shown");
}

// "QVX (*.qvx)" already ends with its bracketed pattern, so nothing is appended. ".qvx" does not,
// so it gains " (*.qvx)". Pairs are joined with ";;".
TEST(QtPromptsTest, FileFiltersBecomeQtFilters) {
  EXPECT_EQ(QtFileFilter("QVX (*.qvx)|*.qvx"), "QVX (*.qvx)");
  EXPECT_EQ(QtFileFilter(".qvx|*.qvx"), ".qvx (*.qvx)");
  EXPECT_EQ(QtFileFilter("BMP (*.bmp)|*.bmp"), "BMP (*.bmp)");
  EXPECT_EQ(QtFileFilter("Workbooks|*.xls|All files|*"), "Workbooks (*.xls);;All files (*)");
  EXPECT_EQ(QtFileFilter(""), "");
}

}  // namespace
}  // namespace app
