/*
 * Checks the globals and sheet templates against fixed record counts, total sizes and id orders.
 * It also checks that settings reach the records after they move from the default list into the
 * record list, both through the accessors and in the bytes a writer produces. Ids collects record
 * ids in list order so whole sequences can be compared. The takeover test follows SetDefaultRecord
 * and SetPlaceholder through the counts of both lists and checks the four error messages.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "workbook/common/testing/raised_message.h"
#include "workbook/records/globals_template.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"
#include "workbook/records/sheet_template.h"
#include "workbook/records/xls_stream.h"

namespace workbook {
namespace {

using testing::MessageOf;

std::vector<uint16_t> Ids(const TBaseRecordStorage& storage) {
  std::vector<uint16_t> ids;
  for (int32_t i = 0; i < storage.Count(); ++i) ids.push_back(storage.Items(i).id);
  return ids;
}

TEST(RecordTemplatesTest, GlobalsTemplateHas25RecordsOf284Bytes) {
  TRecordStorageGlobals globals;
  EXPECT_EQ(globals.Count(), 0);
  // Before loading, the whole template sits in the default list, so Count is 0.
  EXPECT_EQ(globals.DefaultCount(), 25);
  globals.LoadDefaults();
  EXPECT_EQ(globals.DefaultCount(), 0);
  // 284 is the 25 bodies plus 4 header bytes for each record, as GetTotalSize counts them.
  EXPECT_EQ(globals.GetTotalSize(), 284);
  EXPECT_EQ(Ids(globals),
            (std::vector<uint16_t>{0x0809, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019, 0x0012, 0x0013,
                                   0x01AF, 0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA, 0x8001,
                                   0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A}));
  const std::span<uint8_t> bof = globals.BofData();
  EXPECT_EQ(rtl::LoadLE16(bof.data() + 2), 5);
  EXPECT_EQ(rtl::LoadLE16(globals.Window1Data().data() + 6), 7000);
  EXPECT_TRUE(globals.GetPrecision());
}

TEST(RecordTemplatesTest, SheetTemplateHas28RecordsOf255Bytes) {
  TRecordStorageSheet sheet;
  EXPECT_EQ(sheet.DefaultCount(), 28);
  EXPECT_DOUBLE_EQ(sheet.GetDelta(), 0.001);
  EXPECT_EQ(sheet.GetWsBool(), 0x04C1);
  EXPECT_EQ(sheet.GetCalcCount(), 100);
  sheet.LoadDefaults();
  EXPECT_EQ(sheet.Count(), 28);
  EXPECT_EQ(sheet.GetTotalSize(), 255);
  EXPECT_EQ(rtl::LoadLE16(sheet.Window2Data().data()), 0x04B6);
  EXPECT_EQ(rtl::LoadLE16(sheet.BofData().data() + 2), 0x0010);
}

TEST(RecordTemplatesTest, UserNameKeeps109Characters) {
  TRecordStorageGlobals globals;
  EXPECT_EQ(globals.GetUserName(), u"");
  const std::u16string long_name(120, u'k');
  globals.SetUserName(long_name);
  // Names longer than 109 characters are cut to 109.
  EXPECT_EQ(globals.GetUserName(), long_name.substr(0, 109));
  globals.SetUserName(u"Chief Engineer");
  EXPECT_EQ(globals.GetUserName(), u"Chief Engineer");
  // The body keeps its 112-byte length for any name: the first word holds the character count, 14
  // here, and the last byte is a space.
  const std::span<uint8_t> body = globals.Reference(kIdWriteAccess)->body;
  EXPECT_EQ(body.size(), 112u);
  EXPECT_EQ(rtl::LoadLE16(body.data()), 14);
  EXPECT_EQ(body[111], ' ');
}

// Settings changed after a first write reach the second one: the accessors follow the records.
TEST(RecordTemplatesTest, SettingsAfterLoadingReachTheLoadedRecords) {
  TRecordStorageSheet sheet;
  sheet.LoadDefaults();
  // These setters run after LoadDefaults, so they write through references that now point into the
  // record list.
  sheet.SetCalcCount(7);
  sheet.SetDelta(0.5);
  rtl::TMemoryStream target;
  TXLSStream stream;
  stream.SetTargetStream(&target);
  stream.OpenWrite(u"", xvExcel40);
  TRecordWriter writer(stream);
  sheet.WriteRecords(writer);
  writer.Flush();
  // 255 matches GetTotalSize of the loaded sheet, so no CONTINUE headers were added during
  // writing.
  EXPECT_EQ(target.Size(), 255);
  const std::span<const uint8_t> bytes = target.Bytes();
  // CALCCOUNT is the third record: after BOF (4 + 16) and CALCMODE (4 + 2).
  EXPECT_EQ(rtl::LoadLE16(bytes.data() + 26), kIdCalcCount);
  // Offset 30 is the CALCCOUNT body: the record starts at 26 and its header takes 4 bytes.
  EXPECT_EQ(rtl::LoadLE16(bytes.data() + 30), 7);
}

TEST(RecordTemplatesTest, TakingOverRecordsKeepsTemplateOrder) {
  TRecordStorageSheet sheet;
  const uint8_t width[2] = {12, 0};
  sheet.SetDefaultRecord(kIdDefColWidth, width);
  // Every template record up to DEFCOLWIDTH moved, in order; the accessor reaches the copy.
  EXPECT_EQ(sheet.Count(), 21);
  // 21 records moved and 7 left make up the template's 28.
  EXPECT_EQ(sheet.DefaultCount(), 7);
  EXPECT_EQ(sheet.Items(20).id, kIdDefColWidth);
  EXPECT_EQ(sheet.GetDefColWidth(), 12);
  sheet.SetPlaceholder(kPlaceholderCells);
  // The placeholder is the template's 23rd record, so two records move: the one after DEFCOLWIDTH
  // and the placeholder itself.
  EXPECT_EQ(sheet.Count(), 23);
  // A BIFF5 BOF (id 0x0809 low byte 9) goes to the BOF record.
  std::vector<uint8_t> bof(16, 0);
  bof[2] = 0x10;
  // BOF is already in the record list, so the data is copied in place and body byte 0 stays 0.
  sheet.SetDefaultRecord(0x0209, bof);
  EXPECT_EQ(sheet.BofData()[0], 0);

  // 0x1234 is not a template id, 0x8001 fails the sheet's placeholder check, and bof has 16 bytes
  // against DEFCOLWIDTH's 2.
  EXPECT_EQ(MessageOf([&] { sheet.SetDefaultRecord(0x1234, width); }), "[int] Unknown default record 1234");
  EXPECT_EQ(MessageOf([&] { sheet.SetPlaceholder(0x8001); }), "[int] Unknown int. default record 8001");
  EXPECT_EQ(MessageOf([&] { sheet.SetDefaultRecord(kIdDefColWidth, bof); }),
            "Size missmatch on default record");
  TRawRecord stray{0x4321, {}};
  EXPECT_EQ(MessageOf([&] { sheet.MoveDefault(stray); }), "[int] Unknown move default record 4321");
  // Loading appends the 5 records still in the default list, ending with EOF, and the width set
  // earlier is kept.
  sheet.LoadDefaults();
  EXPECT_EQ(sheet.Count(), 28);
  EXPECT_EQ(sheet.GetDefColWidth(), 12);
  EXPECT_EQ(sheet.Items(27).id, kIdEof);
}

}  // namespace
}  // namespace workbook
