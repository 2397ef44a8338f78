/*
 * Builds the password dialog with fixed pixel geometry. The accessors in the header hand out its
 * four widgets, which the dialog owns as Qt children.
 */
#include "app/password_form.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace app {

TPasswordForm::TPasswordForm(std::string_view name, QWidget* parent) : QDialog(parent) {
  setObjectName("QVXPassDialog");
  setWindowTitle(kPasswordCaption);
  setFixedSize(216, 118);
  // CustomizeWindowHint drops the default frame buttons, so only the title and close button remain
  // and there is no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* label = new QLabel("Password:", this);
  label->setObjectName("Label1");
  label->setGeometry(8, 36, 60, 13);

  // The explicit length is passed because a string_view need not end in a null character.
  name_ = new QLabel(QString::fromUtf8(name.data(), static_cast<int>(name.size())), this);
  name_->setObjectName("lbName");
  name_->setGeometry(8, 8, 193, 13);
  name_->setAlignment(Qt::AlignCenter);

  pass_ = new QLineEdit(this);
  pass_->setObjectName("Pass");
  pass_->setGeometry(72, 32, 130, 21);
  pass_->setEchoMode(QLineEdit::Password);
  // "*" for every character, whatever the style would draw.
  pass_->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  label->setBuddy(pass_);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("cbOk");
  ok_->setGeometry(8, 72, 75, 25);
  // As the default button, OK is pressed by Enter while the entry has focus.
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("cbCancel");
  cancel_->setGeometry(128, 72, 75, 25);
  setTabOrder(pass_, ok_);
  setTabOrder(ok_, cancel_);
  pass_->setFocus();

  // accept ends exec with QDialog::Accepted (1), which TQtPrompts::ShowModal returns as mrOk.
  // reject and the close button give Rejected, which it maps to mrCancel.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace app
