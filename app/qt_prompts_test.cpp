/*
 * Tests for TQtPrompts that answer its blocking prompts by queueing a zero-delay timer just before
 * each call. Once the prompt's modal loop runs, the timer fires, finds the active modal widget,
 * records what it shows and closes it with a chosen result. The answer must therefore always be
 * queued before the prompt is opened, because the prompt does not return until it is closed. Each
 * test first sets up the test application.
 */
#include "app/qt_prompts.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <string>

#include "app/testing/test_application.h"

namespace app {
namespace {

constexpr const char* kQtPromptsTitle = "KORVEX Onboard Software";

// Answers the message box that the next prompt opens with the button of the given role, and
// keeps its title and text.
struct TMessageBoxAnswer {
  std::string Title;
  std::string Text;
  void AnswerWith(QMessageBox::StandardButton button) {
    // A zero-delay timer only fires once an event loop runs, here the message box's own loop, so
    // the box is already open and modal when the lambda looks for it. The lambda captures this, so
    // the answer object must outlive the prompt.
    QTimer::singleShot(0, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // ASSERT_NE inside the lambda only leaves the lambda, so Title and Text stay as they were.
      ASSERT_NE(box, nullptr);
      Title = box->windowTitle().toStdString();
      Text = box->text().toStdString();
      // Clicking the standard button closes the box, and the prompt maps that button to the mr
      // code the test then expects.
      box->button(button)->click();
    });
  }
};

TEST(QtPromptsTest, MessageBoxWithoutCaptionShowsTheApplicationTitle) {
  testing::TestApplication();
  TQtPrompts prompts(kQtPromptsTitle);
  TMessageBoxAnswer answer;
  answer.AnswerWith(QMessageBox::Ok);
  EXPECT_EQ(prompts.MessageBox("Invalid Date!", kNoCaption, TMessageButtons::Ok), mrOk);
  EXPECT_EQ(answer.Title, kQtPromptsTitle);
  EXPECT_EQ(answer.Text, "Invalid Date!");

  answer.AnswerWith(QMessageBox::No);
  EXPECT_EQ(prompts.MessageBox(
                "The last backup of your database was on . Do you want to backup your database now? ",
                "Backup Database", TMessageButtons::YesNo),
            mrNo);
  EXPECT_EQ(answer.Title, "Backup Database");

  answer.AnswerWith(QMessageBox::Cancel);
  EXPECT_EQ(prompts.MessageBox("Are you sure you want to delete this Sample? ", "Deleting Sample Detail",
                               TMessageButtons::OkCancel),
            mrCancel);

  // ShowException also blocks in a message box, so it is answered with Ok just like a plain
  // prompt.
  answer.AnswerWith(QMessageBox::Ok);
  prompts.ShowException("Database file '/vessel/Data/ShipData.qvx' does not exist");
  EXPECT_EQ(answer.Title, kQtPromptsTitle);
  EXPECT_EQ(answer.Text, "Database file '/vessel/Data/ShipData.qvx' does not exist");
}

TEST(QtPromptsTest, ModalRunGivesTheFormsResultAndCancelWhenClosed) {
  testing::TestApplication();
  TQtPrompts prompts(kQtPromptsTitle);
  QDialog search;
  search.setObjectName("FormSearchEngineData");
  // done(code) ends the dialog's modal loop with that code, and ShowModal passes it back
  // unchanged.
  QTimer::singleShot(0, [&] { search.done(mrOk); });
  EXPECT_EQ(prompts.ShowModal(search), mrOk);
  QTimer::singleShot(0, [&] { search.done(mrCancel); });
  EXPECT_EQ(prompts.ShowModal(search), mrCancel);
  // Closed by its frame.
  QTimer::singleShot(0, [&] { search.reject(); });
  EXPECT_EQ(prompts.ShowModal(search), mrCancel);

  QWidget not_a_dialog;
  // A widget that is not a QDialog cannot run modally, and ShowModal raises std::logic_error for
  // it.
  EXPECT_THROW(prompts.ShowModal(not_a_dialog), std::logic_error);
}

}  // namespace
}  // namespace app
