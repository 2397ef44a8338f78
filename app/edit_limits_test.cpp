// The length limits of the edits: bytes of UTF-8 and characters, whole characters only, the
// excess refused where it was typed or pasted, and the sizes of the vessel database's columns.

#include "app/edit_limits.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <stdexcept>
#include <string>

#include "app/testing/test_application.h"

namespace app {
namespace {

QString Utf8(const std::string& text) {
  return QString::fromStdString(text);
}

class EditLimitsTest : public ::testing::Test {
 protected:
  QApplication& application_ = testing::TestApplication();
  QLineEdit edit_;
};

TEST_F(EditLimitsTest, TypedOrPastedTextKeepsToTheBytesWithWholeCharactersAndTheCursorWhereItWas) {
  LimitEditLength(edit_, 10);
  struct TCase {
    const char* Name;
    std::string Before;
    int Cursor;
    std::string Pasted;
    std::string After;
    int CursorAfter;
  };
  // "ø" takes 2 bytes, "€" 3, "🛢" 4 (two UTF-16 units).
  const TCase cases[] = {
      {"fits", "", 0, "abcdefghij", "abcdefghij", 10},
      {"one too many", "", 0, "abcdefghijk", "abcdefghij", 10},
      {"two-byte letters", "", 0, "øøøøøø", "øøøøø", 5},
      {"a letter never cut", "abcdefghi", 9, "ø", "abcdefghi", 9},
      {"a pair never cut", "abcdefg", 7, "🛢", "abcdefg", 7},
      {"a pair that fits", "abcdef", 6, "🛢", "abcdef🛢", 8},
      {"typed into a full edit", "abcdefghij", 3, "X", "abcdefghij", 3},
      {"pasted in the middle", "abcdefg", 3, "XYZW", "abcXYZdefg", 6},
      {"the end of a paste goes", "ab", 2, "€€€€", "ab€€", 4},
      {"a long paste", "", 0, std::string(100000, 'x'), std::string(10, 'x'), 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    edit_.setText(Utf8(c.Before));
    edit_.setCursorPosition(c.Cursor);
    edit_.insert(Utf8(c.Pasted));
    EXPECT_EQ(edit_.text().toStdString(), c.After);
    EXPECT_EQ(edit_.cursorPosition(), c.CursorAfter);
  }
  // A text set as a whole keeps its beginning.
  edit_.setText(Utf8("0123456789ABC"));
  EXPECT_EQ(edit_.text().toStdString(), "0123456789");
}

TEST_F(EditLimitsTest, LettersCountInTheLargerOfTheirTypedAndCapitalFormsAndCharactersByTheirOwnLimit) {
  // "ɐ" takes 2 bytes, its capital "Ɐ" 3.
  LimitEditLength(edit_, 10);
  edit_.insert(Utf8("ɐɐɐɐɐ"));
  EXPECT_EQ(edit_.text().toStdString(), "ɐɐɐ");

  QLineEdit detail;
  LimitEditLength(detail, 79, 20);
  detail.insert(Utf8(std::string(25, 'a')));
  EXPECT_EQ(detail.text().size(), 20);
  detail.setText(QString());
  detail.insert(Utf8("🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢🛢"));
  EXPECT_EQ(detail.text().toStdString().size(), 76u);
}

TEST_F(EditLimitsTest, AnEditOfAColumnTakesItsSizeAndAColumnWithoutOneIsAMistake) {
  LimitEditToColumn(edit_, "ShipDetails", "ShipName");
  edit_.insert(Utf8(std::string(60, 'n')));
  EXPECT_EQ(edit_.text().size(), 50);
  QLineEdit other;
  EXPECT_THROW(LimitEditToColumn(other, "ShipEngine", "NoOfCylinders"), std::logic_error);
  EXPECT_THROW(LimitEditToColumn(other, "ShipEngine", "NoSuchColumn"), std::logic_error);
}

}  // namespace
}  // namespace app
