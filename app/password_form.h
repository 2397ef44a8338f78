#pragma once
// TPasswordForm: the engine's password prompt as a Qt window, "Database authentication"
// (216 x 118): a line that names what is asked for, "Password:" with an entry that shows "*" for
// every typed character, and OK and Cancel. OK ends it with the modal result OK, Cancel and the
// window frame with Cancel. The entry starts empty each time; the form keeps no copy of the text.

#include <QtWidgets/QDialog>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

inline constexpr const char* kPasswordCaption = "Database authentication";

class TPasswordForm final : public QDialog {
 public:
  // name is shown centred above the entry (the database component gives none).
  explicit TPasswordForm(std::string_view name, QWidget* parent = nullptr);

  QLabel& lbName() const { return *name_; }
  QLineEdit& Pass() const { return *pass_; }
  QPushButton& cbOk() const { return *ok_; }
  QPushButton& cbCancel() const { return *cancel_; }

 private:
  QLabel* name_ = nullptr;
  QLineEdit* pass_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace app
