/*
 * Puts a line edit and a down-arrow button in one margin-free row. The button opens a calendar
 * popup that is built on first use, set to the stored date and placed under the widget. Picking a
 * day sets both the date value and the edit's text.
 */
#include "app/date_picker.h"

#include <QtCore/QDate>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <cmath>
#include <cstdint>

namespace app {

TDatePicker::TDatePicker(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* button = new QToolButton(this);
  button->setArrowType(Qt::DownArrow);
  // NoFocus keeps the keyboard in the edit when the button is clicked.
  button->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(edit_, 1);
  layout->addWidget(button);
  setFocusProxy(edit_);
  connect(button, &QToolButton::clicked, this, [this] { DropDown(); });
}

void TDatePicker::SetDate(rtl::TDateTime value) {
  date_ = value;
  edit_->setText(QString::fromStdString(rtl::DateToStr(value)));
}

std::string TDatePicker::Text() const {
  return edit_->text().toStdString();
}

void TDatePicker::SetText(const std::string& text) {
  edit_->setText(QString::fromStdString(text));
}

void TDatePicker::DropDown() {
  if (calendar_ == nullptr) {
    calendar_ = new QCalendarWidget(this);
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setGridVisible(true);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate chosen) {
      // The chosen day keeps the value's time of day.
      double time_of_day = std::fabs(date_ - std::trunc(date_));
      rtl::TDateTime day = rtl::EncodeDate(chosen.year(), chosen.month(), chosen.day());
      // For example, a value of 45000.75 and a chosen day of 45010 give 45010.75. For -3.25 and a
      // day of -5 the fraction is 0.25 and the result is -5.25, because on negative days the
      // fraction counts away from zero.
      SetDate(day >= 0 ? day + time_of_day : day - time_of_day);
      calendar_->hide();
    });
  }
  int32_t year = 0, month = 0, day = 0;
  rtl::DecodeDate(date_, year, month, day);
  calendar_->setSelectedDate(QDate(year, month, day));
  calendar_->move(mapToGlobal(QPoint(0, height())));
  calendar_->show();
}

}  // namespace app
