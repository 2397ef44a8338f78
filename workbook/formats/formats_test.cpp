// Fonts, number formats, cell formats and the copy-on-write formatting of objects.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/common/testing/raised_message.h"
#include "workbook/formats/cell_formats.h"
#include "workbook/formats/excel_mask.h"
#include "workbook/formats/formatted_object.h"

namespace workbook {
namespace {

using testing::MessageOf;

class TestObject : public TFormattedObject {
 public:
  using TFormattedObject::TFormattedObject;
  uint8_t CellType() const override { return 5; }
};

// fonts is declared before formats because formats is built from it, and members are initialised
// in declaration order.
struct Workbook {
  TXFonts fonts;
  TCellFormats formats{fonts};
  // Every new test object starts on XF 15.
  std::unique_ptr<TestObject> Cell() { return std::make_unique<TestObject>(formats, 15); }
};

TEST(FontsTest, DefaultsSizesAndDeletion) {
  TXFonts fonts;
  // A new table holds five default fonts, indexes 0 to 4; added fonts start at 5.
  ASSERT_EQ(fonts.Count(), 5);
  TXFont arial;
  EXPECT_EQ(fonts.IndexOf(arial), 0);
  arial.SetName(u"ARIAL");
  EXPECT_EQ(fonts.IndexOf(arial), 0);  // names compare without letter case
  TXFont font;
  font.SetSize(0);
  font.SetSize(-3);
  // Sizes of 0 and below are ignored. The font keeps 200 twentieths, which is 10 points.
  EXPECT_EQ(font.Size20(), 200);
  font.SetSize(12);
  EXPECT_EQ(font.Size20(), 240);
  font.SetSize20(250);
  // 250 twentieths is 12.5 points, read back as 12.
  EXPECT_EQ(font.Size(), 12);
  // 255 characters is the longest name; 256 raises and does not change the font.
  EXPECT_THROW(font.SetName(std::u16string(256, u'f')), rtl::ERangeError);
  font.SetName(std::u16string(255, u'f'));

  for (int i = 0; i < 4; ++i) fonts.Add().SetSize(20 + i);
  fonts.Delete(6);
  ASSERT_EQ(fonts.Count(), 8);
  // After fonts 5 to 8 are added and 6 is deleted, the indexes renumber with no gap, 0 to 7.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fonts.Items(i).Index(), i);

  TXFont bold;
  bold.SetStyle(xfsBold);
  TXFont& owned = fonts.Add();
  owned.Assign(bold);
  owned.SetChartOwned(true);
  // A chart-owned font is left out of lookups, so an equal bold font is not found.
  EXPECT_EQ(fonts.IndexOf(bold), -1);
}

TEST(NumberFormatsTest, BuiltInsAndCustomFormats) {
  Workbook book;
  TNumberFormats& numbers = book.formats.NumberFormats();
  ASSERT_EQ(numbers.Count(), 50);
  for (int32_t i = 0; i < 50; ++i) {
    // Once the default cell formats are built, only built-ins 9 and 42 to 45 count as used.
    const bool used = i == 9 || (i >= 42 && i <= 45);
    EXPECT_EQ(numbers.ItemById(i).IsUnusedBuiltIn(), !used) << i;
  }
  EXPECT_EQ(numbers.ItemById(41).Text(), u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)");
  EXPECT_EQ(numbers.ItemById(13).Text(), u"# ?\?/?\?");

  TCellFormat& first = book.formats.Add();
  first.SetNumberFormat(u"0.00");
  // "0.00" matches built-in 2, so no custom format is added.
  EXPECT_EQ(first.NumberFormatIndex(), 2);
  EXPECT_FALSE(numbers.ItemById(2).IsUnusedBuiltIn());
  first.SetNumberFormat(u"0.000");
  // A text that no built-in has gets the first custom index, 164.
  EXPECT_EQ(first.NumberFormatIndex(), 164);
  EXPECT_EQ(numbers.ItemById(164).Usage(), 1);
  TCellFormat& second = book.formats.Add();
  second.SetNumberFormat(u"0.000");
  EXPECT_EQ(numbers.ItemById(164).Usage(), 2);
  // Setting the same text again on a cell format keeps the count at 2.
  second.SetNumberFormat(u"0.000");
  EXPECT_EQ(numbers.ItemById(164).Usage(), 2);
  // An empty text selects index 0 and gives back one use of 164.
  second.SetNumberFormat(u"");
  EXPECT_EQ(second.NumberFormatIndex(), 0);
  EXPECT_EQ(numbers.ItemById(164).Usage(), 1);
  first.SetNumberFormat(u"");
  EXPECT_EQ(numbers.IndexOfId(164), -1);  // its last user gave it back
  EXPECT_EQ(MessageOf([&] { numbers.Release(164); }), "Can not find number format# 164");

  EXPECT_NO_THROW(first.SetNumberFormat(std::u16string(255, u'0')));
  EXPECT_EQ(MessageOf([&] { first.SetNumberFormat(std::u16string(256, u'0')); }),
            "Format string more than 255 characthers");
  // The rejected 256-character text leaves the earlier 255-character one in place.
  EXPECT_EQ(first.GetNumberFormat(), std::u16string(255, u'0'));
}

TEST(NumberFormatsTest, MaskSplitsSectionsOutsideQuotes) {
  TExcelMask mask;
  // The third section is empty, so Section(2) is null while the fourth, "@", is still there.
  mask.Parse("0.00;[Red]-0.00;;@");
  ASSERT_NE(mask.Section(0), nullptr);
  ASSERT_NE(mask.Section(1), nullptr);
  EXPECT_EQ(mask.Section(2), nullptr);
  ASSERT_NE(mask.Section(3), nullptr);
  EXPECT_EQ(mask.Section(0)->decimals, 2);
  EXPECT_EQ(mask.Section(1)->color, "RED");
  // Flag 0x01 marks a text section; formatting shows a number there as General.
  EXPECT_EQ(mask.Section(3)->flags, 0x01);
  // The ";" inside quotes does not split the text, so only one section exists.
  mask.Parse("\"a;b\"0");
  EXPECT_EQ(mask.Section(1), nullptr);
  mask.Parse("h:mm:ss AM/PM");
  // Flag 0x20 marks a date or time section.
  EXPECT_EQ(mask.Section(0)->flags & 0x20, 0x20);
  mask.Parse("#,##0.00,,");
  // Each trailing comma divides the value by 1000 when formatted, here counted as 2.
  EXPECT_EQ(mask.Section(0)->commas, 2);
}

TEST(CellFormatsTest, DefaultsAndAttributes) {
  Workbook book;
  // 21 cell formats exist by default, so the first added one gets index 21.
  ASSERT_EQ(book.formats.Count(), 21);
  uint8_t body[20];
  // GetBiff8Data fills a 20-byte record body; the checks read little-endian words at fixed
  // offsets.
  book.formats.Items(15).GetBiff8Data(body);
  EXPECT_EQ(rtl::LoadLE16(body + 4), 0x0001);
  EXPECT_EQ(rtl::LoadLE16(body + 18), 0x20C0);
  book.formats.Items(1).GetBiff8Data(body);
  EXPECT_EQ(rtl::LoadLE16(body + 0), 1);
  EXPECT_EQ(rtl::LoadLE16(body + 8), 0xF400);
  EXPECT_EQ(book.formats.Items(20).NumberFormatIndex(), 9);

  TCellFormat copy(&book.formats, 15);
  // A copy with no changes compares equal to its source, so IndexOf finds 15.
  EXPECT_EQ(book.formats.IndexOf(copy), 15);
  copy.SetFillForeColor(10);
  // Setting a fore color on an unfilled format also switches it to a solid pattern, and the back
  // color reads 9.
  EXPECT_EQ(copy.FillPattern(), fpPattern1);
  EXPECT_EQ(copy.FillForeColor(), 10);
  EXPECT_EQ(copy.FillBackColor(), 9);
  copy.GetBiff8Data(body);
  EXPECT_EQ(rtl::LoadLE16(body + 8) & 0x4000, 0x4000);

  const std::pair<int32_t, int32_t> rotations[] = {{-45, -45}, {200, 90}, {255, 255}, {30, 30}, {-120, 180}};
  for (const auto& [set, read] : rotations) {
    copy.SetRotation(set);
    // 200 clamps to 90. -120 clamps to -90, which the table writes as 180 and the check maps back.
    // 255 and values within ±90 are kept.
    EXPECT_EQ(copy.Rotation(), read == 180 ? -90 : read) << set;
  }
  copy.SetRotation(-45);
  // A negative angle is stored as 90 plus its size, so -45 is stored as 135.
  EXPECT_EQ(copy.XFData()[7], 135);
  copy.SetFormatOptions(foShrinkToFit);
  EXPECT_EQ(copy.FormatOptions(), foShrinkToFit);
  copy.SetFormatOptions(0);
  EXPECT_EQ(copy.XFData()[8] & 0x10, 0);

  uint8_t biff5[16];
  book.formats.Items(15).GetBiff5Data(biff5);
  EXPECT_EQ(rtl::LoadLE16(biff5 + 6), 0x0020);
  EXPECT_EQ(rtl::LoadLE16(biff5 + 8) >> 7 & 0x3F, 1);  // background 65 cut to six bits

  for (int i = 0; i < 4; ++i) book.formats.Add();
  book.formats.Delete(22);
  // Deleting 22 after adding 21 to 24 leaves indexes with no gap.
  for (int i = 0; i < book.formats.Count(); ++i) EXPECT_EQ(book.formats.Items(i).Index(), i);
}

TEST(FormattedObjectTest, BoldSharesOneFontAndOneFormatAndUnsettingRemovesThem) {
  Workbook book;
  auto a = book.Cell();
  auto b = book.Cell();
  a->SetFontStyle(xfsBold);
  // Bold is not among the five defaults, so it becomes font 5 in new XF 21.
  EXPECT_EQ(book.fonts.Count(), 6);
  EXPECT_EQ(a->GetFormatIndex(), 21);
  EXPECT_EQ(a->Format().FontIndex(), 5);
  b->SetFontStyle(xfsBold);
  EXPECT_EQ(b->GetFormatIndex(), 21);
  // The second bold object shares XF 21 and font 5; both counts are 2.
  EXPECT_EQ(book.formats.Items(21).Usage(), 2);
  EXPECT_EQ(book.fonts.Items(5).Usage(), 2);
  b->SetFontStyle(xfsBold);  // nothing changes
  EXPECT_EQ(book.formats.Items(21).Usage(), 2);
  a->SetFontStyle(0);
  b->SetFontStyle(0);
  EXPECT_EQ(book.formats.Count(), 21);
  // Once neither object uses them, XF 21 and font 5 are removed and the lists return to their
  // defaults.
  EXPECT_EQ(book.fonts.Count(), 5);
  EXPECT_EQ(a->GetFormatIndex(), 15);

  a->SetBorderTopStyle(cbsThin);
  EXPECT_EQ(book.formats.Count(), 22);
  a->SetBorderBottomStyle(cbsThin);
  EXPECT_EQ(book.formats.Count(), 22);  // the first copy left when the second replaced it
  EXPECT_EQ(a->Format().BorderTopStyle(), cbsThin);
  a->SetFontSize(0);
  // A size of 0 is ignored, so no font is added.
  EXPECT_EQ(book.fonts.Count(), 5);
  EXPECT_FALSE(b->IsFormatted());
  b->SetNumberFormat(u"0.00");
  EXPECT_TRUE(b->IsFormatted());
}

// A font no format in use refers to any longer goes; a font still referred to stays, even when
// the object that made it changes again. The case a count per object got wrong: a format
// reached by index (as a new cell takes its column's format) and then changed.
TEST(FormattedObjectTest, AFontStaysWhileAFormatInUseRefersToIt) {
  Workbook book;
  auto column = book.Cell();
  column->SetFontStyle(xfsBold);  // XF 21, font 5
  auto cell = book.Cell();
  // The Acquire/Release pair around SetFormatIndex mimics a cell taking its column's format; only
  // the use counted by SetFormatIndex remains.
  book.formats.Acquire(book.formats.Items(21));
  cell->SetFormatIndex(21);
  book.formats.Release(book.formats.Items(21));
  cell->SetFontStyle(xfsItalic);  // XF 22, font 6
  ASSERT_EQ(column->GetFormatIndex(), 21);
  EXPECT_EQ(column->Font().Style(), xfsBold);
  EXPECT_EQ(cell->Font().Style(), xfsItalic);
  column.reset();
  EXPECT_EQ(book.fonts.Count(), 6);
  EXPECT_EQ(cell->Font().Style(), xfsItalic);
  // The bold font 5 left with the column, so the italic font moved down from 6 to 5.
  EXPECT_EQ(cell->Format().FontIndex(), 5);
}

// Random formatting of many objects: after every step every format's font index is valid and
// names the same font as before, and every count equals its users.
TEST(FormattedObjectTest, RandomFormattingKeepsFontsAndCountsTrue) {
  Workbook book;
  std::vector<std::unique_ptr<TestObject>> objects;
  for (int i = 0; i < 24; ++i) objects.push_back(book.Cell());
  // A fixed seed makes any failing step reproducible.
  std::mt19937 rng(20261212u);
  // What each object's font looked like, by attributes, to compare after every step.
  auto describe = [](const TXFont& f) {
    return std::to_string(f.Style()) + "/" + std::to_string(f.Color()) + "/" + std::to_string(f.Size20()) +
           "/" + std::to_string(f.Underline());
  };
  // Every object starts on XF 15, whose font is font 0.
  std::vector<std::string> expected(objects.size(), describe(book.fonts.Items(0)));
  for (int step = 0; step < 3000; ++step) {
    const size_t which = rng() % objects.size();
    TestObject& o = *objects[which];
    switch (rng() % 9) {
      case 0:
        o.SetFontStyle(static_cast<TXFontStyles>(rng() % 8));
        break;
      case 1:
        o.SetFontColor(static_cast<TExcelColor>(8 + rng() % 4));
        break;
      case 2:
        o.SetFontSize(8 + static_cast<int32_t>(rng() % 3));
        break;
      case 3:
        // Fore color 64 or 10 to 12 makes formats that equal each other, so sharing is exercised.
        o.SetFillForeColor(static_cast<uint8_t>(rng() % 2 ? 64 : 10 + rng() % 3));
        break;
      case 4:
        o.SetNumberFormat(rng() % 2 ? u"" : (rng() % 2 ? u"0.000" : u"0.0"));
        break;
      case 5:
        o.SetBorderTopStyle(static_cast<TCellBorderStyle>(rng() % 3));
        break;
      case 6:
        o.SetFontUnderline(static_cast<TXUnderline>(rng() % 2));
        break;
      case 7:
        // Half the time back to 15, otherwise any current XF, defaults included.
        o.SetFormatIndex(static_cast<int32_t>(rng() % 2 ? 15 : rng() % book.formats.Count()));
        break;
      case 8:
        // The replaced object's destructor releases its format, which can remove formats and
        // fonts.
        objects[which] = book.Cell();
        break;
    }
    // Only the touched object's expected font is updated; every other object's font must read the
    // same as before.
    expected[which] = describe(objects[which]->Font());
    std::map<const TCellFormat*, int> format_users;
    std::map<int32_t, int> font_users;
    std::map<int32_t, int> number_users;
    for (size_t i = 0; i < objects.size(); ++i) {
      ASSERT_LT(objects[i]->Format().FontIndex(), book.fonts.Count()) << step;
      ASSERT_EQ(describe(objects[i]->Font()), expected[i]) << "step " << step << " object " << i;
      ++format_users[&objects[i]->Format()];
    }
    for (int32_t xf = 0; xf < book.formats.Count(); ++xf) {
      const TCellFormat& f = book.formats.Items(xf);
      ASSERT_EQ(f.Index(), xf);
      ASSERT_LT(f.FontIndex(), book.fonts.Count());
      ++number_users[f.NumberFormatIndex()];
      // Formats below 21 are the defaults, which keep their entries whatever their counts; only
      // added ones are checked.
      if (xf < 21) continue;
      ASSERT_EQ(f.Usage(), format_users[&f]) << "step " << step << " XF " << xf;
      // A font's users are the users of every format that names it, so the usage counts of those
      // formats are summed.
      if (f.FontIndex() >= 5) font_users[f.FontIndex()] += f.Usage();
    }
    for (int32_t fi = 5; fi < book.fonts.Count(); ++fi) {
      ASSERT_EQ(book.fonts.Items(fi).Usage(), font_users[fi]) << "step " << step << " font " << fi;
      ASSERT_GT(font_users[fi], 0) << "an unused font stayed";
    }
    TNumberFormats& numbers = book.formats.NumberFormats();
    for (int32_t p = 0; p < numbers.Count(); ++p) {
      const TNumberFormat& n = numbers.Items(p);
      // Built-ins are never counted by AddRef or Release, so only custom indexes are compared.
      if (n.Index() >= kFirstCustomNumberFormat) {
        ASSERT_EQ(n.Usage(), number_users[n.Index()]) << "step " << step << " number format " << n.Index();
      }
    }
  }
}

}  // namespace
}  // namespace workbook
