#pragma once
// TDatePicker: a date edit with a drop-down calendar. It keeps a date value apart from its text,
// as the pages' pickers do: SetDate sets both (the text in the short date format of rtl's
// FormatSettings), the calendar sets both, and typing changes only the text, which the pages
// test with IsDateText.

#include <QtWidgets/QWidget>
#include <string>

#include "platform/rtl/date_time.h"

class QCalendarWidget;
class QLineEdit;

namespace app {

class TDatePicker : public QWidget {
 public:
  explicit TDatePicker(QWidget* parent = nullptr);

  rtl::TDateTime Date() const { return date_; }
  void SetDate(rtl::TDateTime value);
  std::string Text() const;
  void SetText(const std::string& text);
  QLineEdit& Edit() const { return *edit_; }

 private:
  void DropDown();

  rtl::TDateTime date_ = 0;
  QLineEdit* edit_;
  QCalendarWidget* calendar_ = nullptr;
};

}  // namespace app
