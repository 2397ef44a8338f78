#include "app/edit_limits.h"

#include <QtGui/QValidator>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/schema/ship_tables.h"
#include "platform/rtl/case_mapping.h"

namespace app {
namespace {

class TLengthValidator final : public QValidator {
 public:
  TLengthValidator(int max_bytes, int max_characters, QObject* parent)
      : QValidator(parent), max_bytes_(max_bytes), max_characters_(max_characters) {}

  // Takes out what does not fit and accepts the rest, so that the edit shows what it keeps.
  State validate(QString& input, int& position) const override {
    position = std::clamp(position, 0, static_cast<int>(input.size()));
    // Every UTF-16 unit takes a byte at least: what lies beyond that goes in one step.
    if (input.size() > max_bytes_) TakeOut(input, position, input.size() - max_bytes_);
    while (!Fits(input)) TakeOut(input, position, 1);
    return Acceptable;
  }

 private:
  // Takes out count UTF-16 units or a few more, whole characters: first those just typed or
  // pasted before the cursor, then, with none before it, the text's last ones.
  static void TakeOut(QString& input, int& position, qsizetype count) {
    const bool before_cursor = position > 0;
    const qsizetype end = before_cursor ? position : input.size();
    qsizetype start = std::max<qsizetype>(0, end - count);
    if (start > 0 && input[start].isLowSurrogate() && input[start - 1].isHighSurrogate()) --start;
    input.remove(start, end - start);
    if (before_cursor) position = static_cast<int>(start);
  }

  bool Fits(const QString& text) const {
    if (max_characters_ > 0 && text.toUcs4().size() > max_characters_) return false;
    const std::string typed = text.toStdString();
    const size_t bytes = std::max(typed.size(), rtl::AnsiUpperCase(typed).size());
    return bytes <= static_cast<size_t>(max_bytes_);
  }

  int max_bytes_;
  int max_characters_;
};

}  // namespace

void LimitEditLength(QLineEdit& edit, int max_bytes, int max_characters) {
  // The edit's own maximum length stays unset: it counts UTF-16 units and could cut a pasted
  // character in two.
  edit.setValidator(new TLengthValidator(max_bytes, max_characters, &edit));
}

void LimitEditToColumn(QLineEdit& edit, std::string_view table_name, std::string_view column_name) {
  const int32_t size = ShipColumnSize(table_name, column_name);
  if (size <= 0)
    throw std::logic_error("no text column " + std::string(table_name) + "." + std::string(column_name));
  LimitEditLength(edit, size);
}

}  // namespace app
