// Data validations, hyperlinks and conditional formats of a sheet: the records they write.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_ids.h"
#include "workbook/sheets/testing/sheet_test_support.h"
#include "workbook/sheets/written_formulas.h"

namespace workbook {
namespace {

using testing::Record;
using testing::RecordOut;

// Two sheets, "Engines" and "Sheet2", under one formula handler.
struct ExtrasBook {
  testing::TestBook book;
  TFormulaHandler handler;

  ExtrasBook() {
    handler.SetSheetCallbacks(
        [this](std::u16string_view name, int32_t& index, int32_t& count) {
          const TSheet* sheet = book.sheets.SheetByName(name);
          index = sheet != nullptr ? book.sheets.IndexOfSheet(*sheet) : -1;
          count = sheet != nullptr ? book.sheets.Count() : 0;
        },
        [this](int32_t kind, int32_t sheet, int32_t, int32_t) -> std::u16string {
          return kind == 0 && sheet >= 0 && sheet < book.sheets.Count() ? book.sheets.Items(sheet).Name()
                                                                        : std::u16string();
        });
    book.sheets.SetFormulaHandler(&handler);
    book.First().SetName(u"Engines");
    book.sheets.Add();
  }
  TSheet& Sheet() { return book.First(); }

  // The records of the sheet's extras, in the file writer's order.
  std::vector<Record> Records() {
    RecordOut out;
    Sheet().ConditionalFormats().WriteRecords(out.writer);
    Sheet().Hyperlinks().WriteRecords(out.writer);
    Sheet().Validations().WriteRecords(out.writer);
    return testing::ParseRecords(out.Bytes());
  }
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  if (at + count > bytes.size()) return {};
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
          bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t ch : text) {
    bytes.push_back(static_cast<uint8_t>(ch));
    bytes.push_back(static_cast<uint8_t>(ch >> 8));
  }
  return bytes;
}

const Record* Find(const std::vector<Record>& records, uint16_t id, int nth = 0) {
  for (const Record& record : records) {
    if (record.id == id && nth-- == 0) return &record;
  }
  return nullptr;
}

// Where the formulas of a DV record start: after the option word and the four texts.
size_t DvFormulaAt(const std::vector<uint8_t>& body) {
  size_t at = 4;
  for (int i = 0; i < 4; ++i) {
    const uint16_t count = rtl::LoadLE16(&body[at]);
    at += 3 + count * (body[at + 2] != 0 ? 2u : 1u);
  }
  return at;
}

struct RecordCase {
  const char* name;
  std::function<void(ExtrasBook&)> build;
  std::function<void(const std::vector<Record>&)> check;
};

TEST(SheetExtrasRecords, BytesOfEachCase) {
  const std::vector<uint8_t> kListToken = {0x17, 0x05, 0x01, 0x61, 0x00, 0x00, 0x00,
                                           0x62, 0x00, 0x00, 0x00, 0x63, 0x00};
  const RecordCase cases[] = {
      {"validation, only the type whole number",
       [](ExtrasBook& b) {
         TDataValidation& v = b.Sheet().Validations().Add();
         v.SetValidationType(vtInteger);
         v.Areas().AddCorners(1, 1, 1, 9);
       },
       [](const std::vector<Record>& r) {
         const Record* dv = Find(r, kIdDv);
         ASSERT_NE(dv, nullptr);
         EXPECT_EQ(rtl::LoadLE32(dv->body.data()), 0x002C0101u);
       }},
      {"validation, empty and three-character titles",
       [](ExtrasBook& b) {
         TDataValidation& v = b.Sheet().Validations().Add();
         v.SetInputTitle(u"Oil");
         v.Areas().AddCorners(0, 0, 0, 0);
       },
       [](const std::vector<Record>& r) {
         const Record* dv = Find(r, kIdDv);
         ASSERT_NE(dv, nullptr);
         EXPECT_EQ(rtl::LoadLE32(dv->body.data()), 0u);  // untouched: option word 0
         EXPECT_EQ(Slice(dv->body, 4, 9), (std::vector<uint8_t>{3, 0, 1, 'O', 0, 'i', 0, 'l', 0}));
         for (size_t at : {13u, 17u, 21u})
           EXPECT_EQ(Slice(dv->body, at, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
       }},
      {"list from \"a,b,c\"",
       [](ExtrasBook& b) {
         TDataValidation& v = b.Sheet().Validations().Add();
         v.SetValidationType(vtList);
         v.SetExpression1(u"\"a,b,c\"");
         v.Areas().AddCorners(2, 0, 2, 5);
       },
       [&](const std::vector<Record>& r) {
         const Record* dv = Find(r, kIdDv);
         ASSERT_NE(dv, nullptr);
         EXPECT_EQ(rtl::LoadLE32(dv->body.data()) & 0x80u, 0x80u);
         const size_t at = DvFormulaAt(dv->body);
         EXPECT_EQ(rtl::LoadLE16(&dv->body[at]), kListToken.size());
         EXPECT_EQ(Slice(dv->body, at + 4, kListToken.size()), kListToken);
       }},
      {"URL link with description",
       [](ExtrasBook& b) {
         THyperlink& link = b.Sheet().Hyperlinks().Add();
         link.SetAddress(u"https://korvex.example/oil");
         link.SetDescription(u"Oil data");
       },
       [](const std::vector<Record>& r) {
         const Record* link = Find(r, kIdHlink);
         ASSERT_NE(link, nullptr);
         EXPECT_EQ(rtl::LoadLE32(&link->body[28]), 0x17u);
       }},
      {"workbook link, without and with description",
       [](ExtrasBook& b) {
         b.Sheet().Hyperlinks().Add().SetAddress(u"Sheet2!B3");
         THyperlink& described = b.Sheet().Hyperlinks().Add();
         described.SetAddress(u"Sheet2!B3");
         described.SetDescription(u"Limits");
       },
       [](const std::vector<Record>& r) {
         const Record* plain = Find(r, kIdHlink, 0);
         const Record* described = Find(r, kIdHlink, 1);
         ASSERT_TRUE(plain != nullptr && described != nullptr);
         EXPECT_EQ(rtl::LoadLE32(&plain->body[28]), 0x08u);
         EXPECT_EQ(rtl::LoadLE32(&described->body[28]), 0x1Cu);
         // The text mark, without its "#": count 10 with the closing 0.
         std::vector<uint8_t> mark = {10, 0, 0, 0};
         for (uint8_t byte : Utf16Bytes(u"Sheet2!B3")) mark.push_back(byte);
         mark.push_back(0);
         mark.push_back(0);
         EXPECT_EQ(Slice(plain->body, 32, mark.size()), mark);
         EXPECT_EQ(plain->body.size(), 32 + mark.size());
       }},
      {"..\\..\\data\\report.xls",
       [](ExtrasBook& b) {
         THyperlink& link = b.Sheet().Hyperlinks().Add();
         link.SetAddress(u"..\\..\\data\\report.xls");
         EXPECT_EQ(link.HyperlinkType(), hltFile);
         EXPECT_EQ(link.Address(), u"..\\..\\data\\report.xls");
       },
       [](const std::vector<Record>& r) {
         const Record* link = Find(r, kIdHlink);
         ASSERT_NE(link, nullptr);
         const std::vector<uint8_t>& body = link->body;
         EXPECT_EQ(rtl::LoadLE32(&body[28]), 0x01u);
         EXPECT_EQ(Slice(body, 32, 16),
                   (std::vector<uint8_t>{3, 3, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
         EXPECT_EQ(rtl::LoadLE16(&body[48]), 2);  // up-level count
         const std::string ansi = "data\\report.xls";
         EXPECT_EQ(rtl::LoadLE32(&body[50]), ansi.size() + 1);
         EXPECT_EQ(
             std::string(body.begin() + 54, body.begin() + 54 + static_cast<std::ptrdiff_t>(ansi.size())),
             ansi);
         size_t at = 54 + ansi.size() + 1;
         EXPECT_EQ(Slice(body, at, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xAD, 0xDE}));
         at += 24;
         EXPECT_EQ(rtl::LoadLE32(&body[at]), 2 * ansi.size() + 6);
         EXPECT_EQ(rtl::LoadLE32(&body[at + 4]), 2 * ansi.size());
         EXPECT_EQ(rtl::LoadLE16(&body[at + 8]), 3);
         EXPECT_EQ(Slice(body, at + 10, 2 * ansi.size()), Utf16Bytes(u"data\\report.xls"));
         EXPECT_EQ(body.size(), at + 10 + 2 * ansi.size());  // the record length is what was written
       }},
      {"tooltip of 5 characters",
       [](ExtrasBook& b) {
         THyperlink& link = b.Sheet().Hyperlinks().Add();
         link.SetAddress(u"mailto:chief@korvex.example");
         link.SetToolTip(u"Chief");
         link.SetRow1(4);
         link.SetRow2(4);
         link.SetCol1(1);
         link.SetCol2(2);
       },
       [](const std::vector<Record>& r) {
         const Record* tip = Find(r, kIdHlinkTooltip);
         ASSERT_NE(tip, nullptr);
         EXPECT_EQ(tip->body.size(), 22u);
         EXPECT_EQ(Slice(tip->body, 0, 10), (std::vector<uint8_t>{0x00, 0x08, 4, 0, 4, 0, 1, 0, 2, 0}));
       }},
      {"condition with only bold",
       [](ExtrasBook& b) {
         TConditionalFormat& format = b.Sheet().ConditionalFormats().Add();
         format.Condition1().SetFormula1(u"5");
         format.Condition1().FmtFont().SetFontStyle(xfsBold);
         format.Areas().AddCorners(1, 1, 1, 4);
       },
       [](const std::vector<Record>& r) {
         const Record* cf = Find(r, kIdCf);
         ASSERT_NE(cf, nullptr);
         EXPECT_EQ(cf->body.size(), 12u + 118u + 3u);
         EXPECT_EQ(rtl::LoadLE32(&cf->body[6]), 0x043FFFFFu);
         EXPECT_EQ(rtl::LoadLE16(&cf->body[12 + 72]), 700);
         EXPECT_EQ(rtl::LoadLE32(&cf->body[12 + 88]), 0x98u);
         EXPECT_EQ(Slice(cf->body, 130, 3), (std::vector<uint8_t>{0x1E, 5, 0}));
       }},
      {"only a bottom border",
       [](ExtrasBook& b) {
         TConditionalFormat& format = b.Sheet().ConditionalFormats().Add();
         format.Condition1().FmtBorder().SetBottomStyle(cbsThin);
         format.Areas().AddCorners(0, 0, 0, 0);
       },
       [](const std::vector<Record>& r) {
         const Record* cf = Find(r, kIdCf);
         ASSERT_NE(cf, nullptr);
         EXPECT_EQ(rtl::LoadLE32(&cf->body[6]), 0x103FDFFFu);
         EXPECT_EQ(Slice(cf->body, 12, 8), (std::vector<uint8_t>{0x00, 0x10, 0x40, 0x20, 0x40, 0x20, 0, 0}));
       }},
      {"areas given reversed",
       [](ExtrasBook& b) {
         TConditionalFormat& format = b.Sheet().ConditionalFormats().Add();
         format.Condition1().FmtPattern().SetFillPattern(fpPattern1);
         format.Areas().AddCorners(5, 9, 3, 2);
         format.Areas().AddCorners(7, 1, 6, 0);
       },
       [](const std::vector<Record>& r) {
         const Record* condfmt = Find(r, kIdCondFmt);
         ASSERT_NE(condfmt, nullptr);
         EXPECT_EQ(condfmt->body, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 9, 0, 3, 0, 7, 0, 2, 0,  //
                                                        2, 0, 9, 0, 3, 0, 5, 0, 0, 0, 1, 0, 6, 0, 7, 0}));
       }},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExtrasBook book;
    c.build(book);
    const std::vector<Record> records = book.Records();
    c.check(records);
    EXPECT_EQ(book.Records().size(), records.size());
    // Writing twice gives the same records.
    const std::vector<Record> again = book.Records();
    ASSERT_EQ(again.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(again[i].body, records[i].body) << i;
  }
}

}  // namespace
}  // namespace workbook
