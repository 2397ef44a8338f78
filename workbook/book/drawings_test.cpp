// Drawings in written workbooks: the bytes of the drawing records case by case, the OfficeArt
// structure of a whole file, and a fixture of every drawing kind read back by xlrd. With
// KORVEX_WORKBOOK_FIXTURES set, the fixture is kept there for scripts/check-workbooks.sh, which
// opens it in LibreOffice and Gnumeric.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/book/testing/book_test_support.h"
#include "workbook/drawing/testing/escher_walker.h"
#include "workbook/drawing/testing/record_capture.h"
#include "workbook/drawing/text_objects.h"

namespace workbook {
namespace {

using testing::CapturedRecord;
using testing::RecordCapture;

// Directory of the picture files the tests load; it comes from the build through
// KORVEX_TESTDATA_DIR and is also written into the fixture's expectation file.
const std::string kDrawingTestData = KORVEX_TESTDATA_DIR;

// Reads the whole file in binary mode, so the bytes compare one for one with what the writer
// stored or wrote.
std::vector<uint8_t> DrawingFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the id and body of each record of the file's workbook stream, in stream order, in the same
// shape RecordCapture gives, so records written to a file and records captured in memory are
// checked alike.
std::vector<CapturedRecord> RecordsOfFile(const std::string& path) {
  std::vector<CapturedRecord> records;
  for (const auto& walked : testing::WalkRecords(testing::WorkbookStreamOf(path))) {
    records.push_back({walked.id, walked.body});
  }
  return records;
}

// Each call of the mutable lambda advances its own Mersenne Twister, so a book seeded with the
// same value draws the same sequence of ids; the byte-identical test depends on this.
void SeedTextIds(TSheetwright2& book, uint32_t seed) {
  book.MSOPictures().SetTextIdSource([engine = std::mt19937(seed)]() mutable { return engine(); });
}

// Captures the records one sheet drawing writes without writing a file, so record ids and body
// sizes can be checked directly.
std::vector<CapturedRecord> DrawingRecordsOf(TEscherDrawing& drawing) {
  RecordCapture capture;
  drawing.WriteRecords(capture.Writer());
  return capture.Records();
}

std::vector<uint16_t> IdsOf(const std::vector<CapturedRecord>& records) {
  std::vector<uint16_t> ids;
  for (const CapturedRecord& record : records) ids.push_back(record.id);
  return ids;
}

// The OfficeArt records of a drawing group body, by type: (header offset, instance, length).
struct EscherAt {
  // Offset of the record's 8-byte header within the walked bytes.
  size_t at;
  // The upper 12 bits of the header's first word.
  uint16_t instance;
  // Body length from header bytes 4 to 7, not counting the 8-byte header.
  uint32_t length;
};
// Searches depth first through every level: each header is a version and instance word, a type
// word and a 32-bit length. Hits come in byte order, so index 0 is the first such record in the
// body.
std::vector<EscherAt> FindEscher(const std::vector<uint8_t>& bytes, uint16_t type) {
  std::vector<EscherAt> found;
  std::function<void(size_t, size_t)> walk = [&](size_t at, size_t end) {
    // Stops when fewer than 8 bytes remain, so a trailing partial header is never read.
    while (at + 8 <= end) {
      const uint16_t first = rtl::LoadLE16(&bytes[at]);
      const uint32_t length = rtl::LoadLE32(&bytes[at + 4]);
      if (rtl::LoadLE16(&bytes[at + 2]) == type)
        found.push_back({at, static_cast<uint16_t>(first >> 4), length});
      // A version nibble of 0xF marks a container, whose children fill its body from at + 8 to at
      // + 8 + length.
      if ((first & 0xF) == 0xF) walk(at + 8, at + 8 + length);
      // A BSE holds its BLIP after its own 36 bytes.
      if (rtl::LoadLE16(&bytes[at + 2]) == 0xF007 && length > 36) walk(at + 8 + 36, at + 8 + length);
      // Steps over header and body to the next sibling at the same level.
      at += 8 + length;
    }
  };
  walk(0, bytes.size());
  return found;
}

// Joins the bodies of every record the group writes, so OfficeArt data spread over more than one
// record body is walked as one run of bytes.
std::vector<uint8_t> GroupBody(TEscherGroup& group) {
  RecordCapture capture;
  group.WriteRecords(capture.Writer());
  std::vector<uint8_t> body;
  for (const CapturedRecord& record : capture.Records())
    body.insert(body.end(), record.body.begin(), record.body.end());
  return body;
}

// Turns a thrown rtl::Exception into its message, so a test compares the text, and a call that
// throws nothing fails the comparison with a readable value.
std::string DrawingMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const rtl::Exception& error) {
    return error.Message();
  }
  return "(no exception)";
}

// Each test gets its own scratch directory for the files it writes.
class DrawingWorkbook : public ::testing::Test {
 protected:
  testing::ScratchDir scratch_;
};

// A comment's text goes on in CONTINUE records of 4111 characters; a character outside the
// basic plane (two UTF-16 units) at their boundary stays whole, or xlrd refuses the file.
TEST_F(DrawingWorkbook, ASurrogatePairAtACommentsContinueBoundaryReadsBack) {
  // The text is 5000 UTF-16 units with a pair written at `at`; the first CONTINUE holds units 0 to
  // 4110. At 4109 the pair ends on the last unit, at 4110 it straddles 4110 and 4111, and at 4111
  // it starts the second record.
  for (size_t at = 4109; at <= 4111; ++at) {
    SCOPED_TRACE(at);
    TSheetwright2 book;
    TSheet& sheet = book.Sheets().Items(0);
    sheet.SetName(u"Engine");
    std::u16string text(5000, u'\u03A9');
    // Replacing one unit with two makes the text 5001 units long.
    text.replace(at, 1, u"\U0001F6E2");
    TDrwNote& note = sheet.DrawingObjects().Notes().Add();
    note.SetText(text);
    note.SetAuthor(u"Master");
    const std::string path = scratch_.File("note_pair.xls");
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.Write();
    // The reader prints one line per comment as sheet|row|column|author|text; this comment was not
    // placed, so it sits at row 0, column 0. A split pair would change the text and fail the exact
    // comparison.
    const testing::Outcome notes = testing::RunReader("notes '" + path + "'");
    // Only the first 2000 characters are printed on failure, because the text alone is far longer.
    EXPECT_EQ(notes.status, 0) << notes.output.substr(0, 2000);
    EXPECT_EQ(notes.output, "Engine|0|0|Master|" + rtl::Utf16ToUtf8(text) + "\n");
  }
}

// The bytes and sizes of the drawing records, one case each.
TEST_F(DrawingWorkbook, BytesAndSizes) {
  // Each case gets a new book from the loop below, and its name is traced so a failure shows which
  // case it came from.
  struct Case {
    const char* name;
    std::function<void(TSheetwright2& book)> check;
  };
  const Case cases[] = {
      {"first and second drawing",
       [](TSheetwright2& book) {
         // The second sheet is added before either sheet draws, yet the first sheet still gets
         // drawing 1. The checks expect shape ids from 1024 per drawing id: the root takes 1024 or
         // 2048, and the first shape takes the next one.
         TSheet& second = book.Sheets().Add();
         TSheet& first = book.Sheets().Items(0);
         TDrwText& text = first.DrawingObjects().Texts().Add();
         TDrwText& other = second.DrawingObjects().Texts().Add();
         EXPECT_EQ(first.Drawing().DrawingId(), 1u);
         EXPECT_EQ(first.Drawing().Root().ShapeId(), 1024u);
         EXPECT_EQ(text.Shape().ShapeId(), 1025u);
         EXPECT_EQ(second.Drawing().DrawingId(), 2u);
         EXPECT_EQ(second.Drawing().Root().ShapeId(), 2048u);
         EXPECT_EQ(other.Shape().ShapeId(), 2049u);
       }},
      {"JPEG of 1000 bytes",
       [](TSheetwright2& book) {
         TMSOPictures& store = book.MSOPictures();
         book.Sheets().Items(0).DrawingObjects().Pictures().Add();
         // The store holds a picture already, so that its container's header is counted in both.
         rtl::TMemoryStream png;
         // Three bytes labelled as PNG: the type is passed explicitly, so the content is never
         // checked as an image. The stream is rewound because Write leaves the position at its
         // end.
         png.Write("PNG", 3);
         png.Seek(0, rtl::soBeginning);
         store.Add().LoadFromStream(png, u"funnel.png", msoblipPNG);
         const std::vector<uint8_t> without = GroupBody(store);
         rtl::TMemoryStream jpeg;
         const std::vector<uint8_t> bytes(1000, 0x5A);
         jpeg.Write(bytes.data(), 1000);
         jpeg.Seek(0, rtl::soBeginning);
         store.Add().LoadFromStream(jpeg, u"bow.jpg", msoblipJPEG);
         const std::vector<uint8_t> with = GroupBody(store);
         ASSERT_EQ(FindEscher(with, 0xF007).size(), 2u);
         // The JPEG's BSE holds 36 bytes of its own plus the BLIP with its header: 36 + 8 + 1017 =
         // 1061.
         EXPECT_EQ(FindEscher(with, 0xF007)[1].length, 1061u);
         ASSERT_EQ(FindEscher(with, 0xF01D).size(), 1u);
         // The BLIP body is the 1000 picture bytes plus 16 bytes of UID and one tag byte: 1017.
         EXPECT_EQ(FindEscher(with, 0xF01D)[0].length, 1017u);
         // The group grows by the new BSE with its header, 8 + 1061 = 1069, and by nothing else,
         // because the store container already existed.
         EXPECT_EQ(FindEscher(with, 0xF000)[0].length - FindEscher(without, 0xF000)[0].length, 1069u);
       }},
      {"WMF file",
       [this](TSheetwright2& book) {
         TMSOPicture& picture = book.MSOPictures().Add();
         // The type is taken from the file here, not passed in.
         picture.SetFilename(rtl::Utf8ToUtf16(kDrawingTestData + "/drawing_gauge.wmf"));
         EXPECT_EQ(picture.PictureType(), msoblipWMF);
         const std::vector<uint8_t> body = GroupBody(book.MSOPictures());
         const std::vector<EscherAt> blips = FindEscher(body, 0xF01B);
         ASSERT_EQ(blips.size(), 1u);
         EXPECT_EQ(blips[0].instance, 0x216);
         // Skips the record header and the 16-byte UID to reach the first field of the metafile
         // header, which must equal the size of the uncompressed file.
         const size_t header = blips[0].at + 8 + 16;
         EXPECT_EQ(rtl::LoadLE32(&body[header]),
                   DrawingFileBytes(kDrawingTestData + "/drawing_gauge.wmf").size());
         // The reader's inflate command gets the stored bytes and the original file and must
         // succeed, so the stored WMF is compressed data that unpacks to the file.
         const std::string packed = scratch_.File("gauge.zlib");
         std::ofstream(packed, std::ios::binary)
             .write(reinterpret_cast<const char*>(picture.StoredBytes().data()),
                    static_cast<std::streamsize>(picture.StoredBytes().size()));
         EXPECT_EQ(testing::RunReader("inflate '" + packed + "' '" + kDrawingTestData + "/drawing_gauge.wmf'")
                       .status,
                   0);
       }},
      {"BMP of 32768 / 32767 bytes",
       [](TSheetwright2& book) {
         std::vector<uint8_t> bytes(32768);
         // A byte pattern that follows the offset, so a slice taken from the wrong place cannot
         // match.
         for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
         rtl::TMemoryStream large;
         large.Write(bytes.data(), 32768);
         large.Seek(0, rtl::soBeginning);
         TMSOPicture& picture = book.MSOPictures().Add();
         // One byte over the limit is refused with this message, and the same picture object is
         // reused for the load that fits.
         EXPECT_EQ(DrawingMessage([&] { picture.LoadFromStream(large, u"hull.bmp", msoblipDIB); }),
                   "Bitmap (BMP) pictures can be max 32767 bytes in size");
         rtl::TMemoryStream fits;
         fits.Write(bytes.data(), 32767);
         fits.Seek(0, rtl::soBeginning);
         picture.LoadFromStream(fits, u"hull.bmp", msoblipDIB);
         // The stored bytes drop the first 14 bytes, the BMP file header: 32767 - 14 = 32753 bytes
         // remain.
         EXPECT_EQ(picture.StoredBytes(), std::vector<uint8_t>(bytes.begin() + 14, bytes.begin() + 32767));
       }},
      {"new text box",
       [](TSheetwright2& book) {
         TSheet& sheet = book.Sheets().Items(0);
         sheet.DrawingObjects().Texts().Add();
         const std::vector<CapturedRecord> records = DrawingRecordsOf(sheet.Drawing());
         // An empty text writes no CONTINUE record, its runs neither: Gnumeric reads a lone runs
         // record as broken drawing data.
         EXPECT_EQ(IdsOf(records), (std::vector<uint16_t>{kIdMsoDrawing, kIdObj, kIdMsoDrawing, kIdTxo}));
         ASSERT_EQ(records.size(), 4u);
         const std::vector<uint8_t>& obj = records[1].body;
         // 26 bytes: the common sub-record (4 + 18), then the 4-byte end sub-record.
         ASSERT_EQ(obj.size(), 26u);
         // The object type field of the common data, 6 for this text box.
         EXPECT_EQ(rtl::LoadLE16(&obj[4]), 6);
         EXPECT_EQ(rtl::LoadLE16(&obj[8]), 0x6011);
         EXPECT_EQ(rtl::LoadLE32(&obj[22]), 0u) << "the end sub-record";
         // This MSODRAWING is only an 8-byte OfficeArt header with no body.
         EXPECT_EQ(records[2].body.size(), 8u);
         // In the TXO, offset 10 holds the text length and offset 12 the length of the runs; both
         // are 0 for an empty text.
         EXPECT_EQ(rtl::LoadLE16(&records[3].body[10]), 0);
         EXPECT_EQ(rtl::LoadLE16(&records[3].body[12]), 0);
       }},
      {"text of 5000 characters",
       [](TSheetwright2& book) {
         TSheet& sheet = book.Sheets().Items(0);
         sheet.DrawingObjects().Texts().Add().SetText(std::u16string(5000, u'o'));
         std::vector<size_t> continues;
         for (const CapturedRecord& record : DrawingRecordsOf(sheet.Drawing())) {
           if (record.id == kIdContinue) continues.push_back(record.body.size());
         }
         // 4111 characters at two bytes each plus one flag byte give 8223; the other 889 give 1 +
         // 1778 = 1779. The last 16 bytes are the runs record.
         EXPECT_EQ(continues, (std::vector<size_t>{8223, 1779, 16}));
       }},
      {"Col1Offset 0.5 / Row1Offset 1.5 / Row2Offset -1",
       [](TSheetwright2& book) {
         TDrwBasic& basic = book.Sheets().Items(0).DrawingObjects().Basics().Add();
         basic.SetCol1Offset(0.5);
         basic.SetRow1Offset(1.5);
         basic.SetRow2Offset(-1);
         // Column offsets are in 1024ths of a cell, so 0.5 gives 512. Row offsets are in 256ths,
         // and the checks show 1.5 clamped to 256 and -1 to 0.
         EXPECT_EQ(basic.Shape().Anchor().col1_offset, 512);
         EXPECT_EQ(basic.Shape().Anchor().row1_offset, 256);
         EXPECT_EQ(basic.Shape().Anchor().row2_offset, 0);
       }},
      {"default list box / combo box",
       [](TSheetwright2& book) {
         TSheet& sheet = book.Sheets().Items(0);
         sheet.ControlsObjects().ListBoxes().Add();
         sheet.ControlsObjects().ComboBoxes().Add();
         std::vector<std::vector<uint8_t>> objs;
         for (const CapturedRecord& record : DrawingRecordsOf(sheet.Drawing())) {
           if (record.id == kIdObj) objs.push_back(record.body);
         }
         ASSERT_EQ(objs.size(), 2u);
         // The list box OBJ is 91 bytes; the combo box OBJ is 10 bytes longer, and those last 10
         // bytes are checked byte for byte below.
         EXPECT_EQ(objs[0].size(), 91u);
         EXPECT_EQ(objs[1].size(), 101u);
         // Object type 20 marks the second OBJ as the combo box.
         EXPECT_EQ(rtl::LoadLE16(&objs[1][4]), 20);
         const std::vector<uint8_t> drop(objs[1].end() - 10, objs[1].end());
         EXPECT_EQ(drop, (std::vector<uint8_t>{0, 0, 8, 0, 0, 0, 0, 0, 0, 0x0A}));
       }},
      {"comment with empty author",
       [](TSheetwright2& book) {
         TSheet& sheet = book.Sheets().Items(0);
         sheet.DrawingObjects().Notes().Add();
         const std::vector<CapturedRecord> records = DrawingRecordsOf(sheet.Drawing());
         ASSERT_EQ(records.back().id, kIdNote);
         const std::vector<uint8_t>& note = records.back().body;
         // 8 bytes of fixed fields plus the author string header: a length of 0 in two bytes and a
         // flags byte, with no characters after it, for 11 bytes in all.
         ASSERT_EQ(note.size(), 11u);
         EXPECT_EQ(std::vector<uint8_t>(note.end() - 3, note.end()), (std::vector<uint8_t>{0, 0, 0}));
       }},
      {"note data of two comments",
       [](TSheetwright2& book) {
         TSheet& sheet = book.Sheets().Items(0);
         sheet.DrawingObjects().Notes().Add();
         sheet.DrawingObjects().Notes().Add();
         std::vector<std::vector<uint8_t>> guids;
         for (const CapturedRecord& record : DrawingRecordsOf(sheet.Drawing())) {
           if (record.id != kIdObj) continue;
           // Common data (4 + 18), then the note data: type 0x0D, length 22, the GUID, the
           // shared-note flag 0 and 4 unused bytes; then the end sub-record.
           const std::vector<uint8_t>& obj = record.body;
           // 22 bytes of common data + 26 of note data + 4 of end sub-record = 52.
           ASSERT_EQ(obj.size(), 22u + 26u + 4u);
           EXPECT_EQ(rtl::LoadLE16(&obj[22]), 0x0D);
           EXPECT_EQ(rtl::LoadLE16(&obj[24]), 22);
           guids.emplace_back(obj.begin() + 26, obj.begin() + 42);
           // The GUID's third field is little-endian, so byte 7 holds its high byte with the
           // version nibble; byte 8 carries the variant bits 10.
           EXPECT_EQ(guids.back()[7] >> 4, 4) << "a random (version 4) GUID";
           EXPECT_EQ(guids.back()[8] & 0xC0, 0x80);
           EXPECT_EQ(std::vector<uint8_t>(obj.begin() + 42, obj.begin() + 48), std::vector<uint8_t>(6, 0));
           EXPECT_EQ(rtl::LoadLE32(&obj[48]), 0u);
         }
         ASSERT_EQ(guids.size(), 2u);
         // Each note gets its own GUID, even with both in one drawing of one book.
         EXPECT_NE(guids[0], guids[1]);
       }},
      {"no shapes anywhere",
       [this](TSheetwright2& book) {
         // Two sheets and no shape on either: the file carries neither a drawing group nor any
         // drawing.
         book.Sheets().Add();
         book.SetFilename(rtl::Utf8ToUtf16(scratch_.File("plain.xls")));
         book.Write();
         for (const CapturedRecord& record : RecordsOfFile(scratch_.File("plain.xls"))) {
           EXPECT_NE(record.id, kIdMsoDrawingGroup);
           EXPECT_NE(record.id, kIdMsoDrawing);
         }
       }},
  };
  // A new book for each case, seeded the same way, so one case's shapes and pictures never shift
  // the ids another case checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSheetwright2 book;
    SeedTextIds(book, 7);
    c.check(book);
  }
}

// A workbook of every drawing kind: its comments, texts, shapes, pictures and controls.
void FillDrawingFixture(TSheetwright2& book) {
  TSheet& engine = book.Sheets().Items(0);
  engine.SetName(u"Engine");
  const char16_t* units[] = {u"Unit 1", u"Unit 2", u"Unit 3", u"Unit 4", u"Unit 5"};
  engine.SetCellText(0, 0, u"Cylinder");
  // Cylinder goes in A1 and the five units in A2 to A6, the source area of the list box and the
  // combo box below.
  for (int i = 0; i < 5; ++i) engine.SetCellText(0, i + 1, units[i]);
  // The name the button's macro refers to.
  book.InternalNames().Add().SetName(u"DrainOil");

  TDrawingObjects& objects = engine.DrawingObjects();
  struct Comment {
    int col, row;
    const char16_t* author;
    const char16_t* text;
  };
  // The third comment has an empty author, which the reader shows as an empty field. Each box is
  // anchored one column right of its cell, three columns wide and four rows tall.
  for (const Comment& c :
       {Comment{0, 1, u"Chief Engineer", u"Iron 180 ppm"}, Comment{0, 3, u"2nd Engineer", u"BN low"},
        Comment{2, 0, u"", u"Checked at noon"}}) {
    TDrwNote& note = objects.Notes().Add();
    note.SetCellCol(c.col);
    note.SetCellRow(c.row);
    note.SetAuthor(c.author);
    note.SetText(c.text);
    note.SetCol1(c.col + 1);
    note.SetRow1(c.row);
    note.SetCol2(c.col + 3);
    note.SetRow2(c.row + 4);
  }
  TDrwText& text = objects.Texts().Add();
  text.SetText(u"Scavenge ports clean");
  text.SetCol1(5);
  text.SetCol2(8);
  // An empty text box: no text records, and the runs record alone.
  TDrwText& empty = objects.Texts().Add();
  empty.SetCol1(5);
  empty.SetCol2(8);
  empty.SetRow1(20);
  empty.SetRow2(22);
  TDrwBasic& rectangle = objects.Basics().Add();
  rectangle.SetShapeType(bstRectangle);
  rectangle.SetRow1(8);
  rectangle.SetRow2(10);
  TDrwBasic& ellipse = objects.Basics().Add();
  ellipse.SetShapeType(bstEllipse);
  ellipse.SetRow1(11);
  ellipse.SetRow2(13);
  TDrwBasic& arrow = objects.Basics().Add();
  arrow.SetShapeType(bstArrow);
  arrow.SetRow1(14);
  arrow.SetRow2(15);
  TDrwAutoShape& moon = objects.AutoShapes().Add();
  moon.SetShapeType(astMoon);
  moon.SetRow1(16);
  moon.SetRow2(19);

  // Each file is added to the store in turn, and picture i + 1 shows it, so picture ids count
  // store items from 1; the pictures sit in column K, six rows apart.
  const char* files[] = {"drawing_bridge.jpg", "drawing_funnel.png", "drawing_hull.bmp", "drawing_gauge.wmf"};
  for (int i = 0; i < 4; ++i) {
    book.MSOPictures().Add().SetFilename(rtl::Utf8ToUtf16(kDrawingTestData + "/" + files[i]));
    TDrwPicture& picture = objects.Pictures().Add();
    picture.SetPictureId(i + 1);
    picture.SetCol1(10);
    picture.SetCol2(12);
    picture.SetRow1(1 + 6 * i);
    picture.SetRow2(5 + 6 * i);
  }

  // The list and combo box take their items from A2:A6 and write to D2 and D3; the button runs
  // DrainOil.
  TControlObjects& controls = engine.ControlsObjects();
  TControlListBox& list = controls.ListBoxes().Add();
  list.SetSourceArea("A2:A6");
  list.SetDestCell("D2");
  list.SetCol1(14);
  list.SetCol2(16);
  TControlComboBox& combo = controls.ComboBoxes().Add();
  combo.SetSourceArea("A2:A6");
  combo.SetDestCell("D3");
  combo.SetCol1(14);
  combo.SetCol2(16);
  combo.SetRow1(8);
  combo.SetRow2(9);
  TControlButton& button = controls.Buttons().Add();
  button.SetText(u"Drain");
  button.SetMacroName(u"DrainOil");
  button.SetCol1(14);
  button.SetCol2(15);
  button.SetRow1(11);
  button.SetRow2(12);

  // A second sheet with a comment of its own: a second drawing.
  TSheet& oils = book.Sheets().Add();
  oils.SetName(u"Oils");
  oils.SetCellText(0, 0, u"Cylinder oil");
  // Never placed, so the reader reports it at row 0, column 0 of Oils.
  TDrwNote& note = oils.DrawingObjects().Notes().Add();
  note.SetText(u"BN 70");
  note.SetAuthor(u"Master");
}

TEST_F(DrawingWorkbook, FixtureReadsBackInXlrdAndItsOfficeArtAddsUp) {
  TSheetwright2 book;
  // A fixed seed keeps the kept fixture the same from run to run.
  SeedTextIds(book, 20261213);
  FillDrawingFixture(book);
  const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
  // An unset or empty KORVEX_WORKBOOK_FIXTURES leaves the file in the scratch directory.
  const std::string dir = keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
  const std::string path = dir + "/drawings.xls";
  book.SetFilename(rtl::Utf8ToUtf16(path));
  book.Write();

  const testing::Outcome notes = testing::RunReader("notes '" + path + "'");
  EXPECT_EQ(notes.status, 0);
  // The comments come out by sheet, then by row, not in the order they were added.
  EXPECT_EQ(notes.output,
            "Engine|0|2||Checked at noon\n"
            "Engine|1|0|Chief Engineer|Iron 180 ppm\n"
            "Engine|3|0|2nd Engineer|BN low\n"
            "Oils|0|0|Master|BN 70\n");

  testing::EscherWalk walk;
  // Walks the OfficeArt of every drawing record in the written file and collects what does not add
  // up in faults.
  testing::EscherWalker(walk).WalkRecords(RecordsOfFile(path));
  walk.CheckIdsAndCounts();
  EXPECT_TRUE(walk.faults.empty()) << ::testing::PrintToString(walk.faults);
  EXPECT_TRUE(walk.has_dgg);
  // One drawing for each of the two sheets that have shapes.
  EXPECT_EQ(walk.drawings.size(), 2u);
  // All four pictures of the store reach the drawing group.
  EXPECT_EQ(walk.dgg.pictures, 4);

  // What the LibreOffice check of scripts/check-workbooks.sh looks for.
  std::vector<testing::ExpectedSheet> expected(2);
  expected[0].name = u"Engine";
  expected[0].cells[{0, 0}] = {"text", "\"Cylinder\"", false};
  for (int i = 1; i <= 5; ++i)
    expected[0].cells[{i, 0}] = {"text", "\"Unit " + std::to_string(i) + "\"", false};
  expected[1].name = u"Oils";
  expected[1].cells[{0, 0}] = {"text", "\"Cylinder oil\"", false};
  testing::WriteExpectation(dir + "/drawings.json", expected);
  // What the drawing check of scripts/check-workbooks.sh must find in the file, with the picture
  // paths under the test data directory.
  std::ofstream(dir + "/drawings.drawings")
      << "{\"comments\": [[\"Chief Engineer\", \"Iron 180 ppm\"], [\"2nd Engineer\", \"BN low\"], "
         "[\"\", \"Checked at noon\"], [\"Master\", \"BN 70\"]],\n"
         " \"texts\": [\"Scavenge ports clean\"],\n"
         " \"images\": [\"" +
             kDrawingTestData + "/drawing_bridge.jpg\", \"" + kDrawingTestData +
             "/drawing_funnel.png\"],\n"
             " \"pictures\": 4, \"shapes\": 5,\n"
             " \"listbox\": [\"D2\", \"A2:A6\"], \"combobox\": [\"D3\", \"A2:A6\"],\n"
             " \"button\": [\"Drain\", \"DrainOil\"]}\n";
}

TEST_F(DrawingWorkbook, TwoWritesWithOneSeedAreByteIdentical) {
  std::vector<uint8_t> files[2];
  for (int n = 0; n < 2; ++n) {
    TSheetwright2 book;
    // Both books use one seed, and each is written twice to the same path, so the bytes read back
    // are those of the second write. They must match across books and across repeated writes of
    // one book.
    SeedTextIds(book, 99);
    FillDrawingFixture(book);
    const std::string path = scratch_.File("same" + std::to_string(n) + ".xls");
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.Write();
    book.Write();
    files[n] = DrawingFileBytes(path);
  }
  EXPECT_EQ(files[0], files[1]);
}

TEST_F(DrawingWorkbook, PicturesAreReadFromFilesOnceByName) {
  TSheetwright2 book;
  TMSOPictures& store = book.MSOPictures();
  const std::u16string png = rtl::Utf8ToUtf16(kDrawingTestData + "/drawing_funnel.png");
  // The PNG type comes from the file, and its bytes are stored as they are in the file.
  store.Add().SetFilename(png);
  EXPECT_EQ(store.Items(0).PictureType(), msoblipPNG);
  EXPECT_EQ(store.Items(0).StoredBytes(), DrawingFileBytes(kDrawingTestData + "/drawing_funnel.png"));
  TMSOPicture& second = store.Add();
  // The same file named in upper case is refused as a duplicate, so name matching ignores case.
  EXPECT_EQ(
      DrawingMessage([&] { second.SetFilename(rtl::Utf8ToUtf16(kDrawingTestData + "/DRAWING_FUNNEL.PNG")); }),
      "A picture with this name already exists.");
  // An unknown extension is refused, and after both failed loads the picture still has no file
  // name.
  EXPECT_EQ(DrawingMessage([&] { second.SetFilename(u"/ship/log.txt"); }), "Unknown picture type TXT");
  EXPECT_TRUE(second.Filename().empty());
  // A picture that no worksheet shows is stored with a reference count of 0.
  book.Sheets().Items(0).DrawingObjects().Pictures().Add();
  book.SetFilename(rtl::Utf8ToUtf16(scratch_.File("unused.xls")));
  book.Write();
  // The mark is counted when the book is written; after the first write it is 0.
  EXPECT_EQ(store.Items(0).UsageMark(), 0u);
  book.Sheets().Items(0).DrawingObjects().Pictures().Items(0).SetPictureId(1);
  book.Write();
  // With id 1 set, the next write counts one use of the first store item.
  EXPECT_EQ(store.Items(0).UsageMark(), 1u);
}

TEST_F(DrawingWorkbook, OlderFilesWriteNoDrawings) {
  TSheetwright2 book;
  // A text box exists, but the Excel 5.0 file must hold no drawing group, drawing or OBJ record.
  book.Sheets().Items(0).DrawingObjects().Texts().Add();
  book.SetVersion(xvExcel50);
  book.SetFilename(rtl::Utf8ToUtf16(scratch_.File("excel5.xls")));
  book.Write();
  for (const CapturedRecord& record : RecordsOfFile(scratch_.File("excel5.xls"))) {
    EXPECT_NE(record.id, kIdMsoDrawingGroup);
    EXPECT_NE(record.id, kIdMsoDrawing);
    EXPECT_NE(record.id, kIdObj);
  }
}

}  // namespace
}  // namespace workbook
