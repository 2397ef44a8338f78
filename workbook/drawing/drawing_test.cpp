// The drawing layer alone: property tables, registration and shape ids, the drawing objects and
// form controls over their shapes, and reading written drawings back.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/drawing/biff_record_cursor.h"
#include "workbook/drawing/control_objects.h"
#include "workbook/drawing/drawing_objects.h"
#include "workbook/drawing/escher_drawing.h"
#include "workbook/drawing/escher_group.h"
#include "workbook/drawing/testing/escher_walker.h"
#include "workbook/drawing/testing/record_capture.h"
#include "workbook/formats/fonts.h"
#include "workbook/formulas/formula_handler.h"

namespace workbook {
namespace {

using testing::CapturedRecord;
using testing::EscherWalk;
using testing::EscherWalker;
using testing::RecordCapture;

// Runs action and returns the message of the rtl::Exception it raises, or "(no exception)", so
// tests can compare the exact text.
template <class F>
std::string DrawingMessageOf(F&& action) {
  try {
    action();
  } catch (const rtl::Exception& error) {
    return error.Message();
  }
  return "(no exception)";
}

// A workbook's worth of drawing parts: fonts, names, the group with a seeded text-id source.
class DrawingLayerTest : public ::testing::Test {
 protected:
  DrawingLayerTest() {
    // A fixed seed makes the text ids the group hands out repeat from run to run.
    group_.SetTextIdSource([engine = std::mt19937(20261213)]() mutable { return engine(); });
  }

  std::unique_ptr<TEscherDrawing> NewDrawing() {
    // Every drawing shares the fixture's group, fonts and formula handler, so ids and pictures
    // come from one workbook.
    return std::make_unique<TEscherDrawing>(group_, fonts_, &formulas_);
  }

  // The group and then each drawing, as the file writer orders them.
  std::vector<CapturedRecord> WriteAll(const std::vector<TEscherDrawing*>& drawings) {
    RecordCapture capture;
    group_.WriteRecords(capture.Writer());
    for (TEscherDrawing* drawing : drawings) {
      // Each drawing is written between a BOF and an EOF record, after the group's own records.
      capture.Writer().WordRecord(kIdBof, 0);
      drawing->WriteRecords(capture.Writer());
      capture.Writer().Begin(kIdEof);
      capture.Writer().Finish();
    }
    return capture.Records();
  }

  EscherWalk Walk(const std::vector<CapturedRecord>& records) {
    EscherWalk walk;
    EscherWalker(walk).WalkRecords(records);
    walk.CheckIdsAndCounts();
    return walk;
  }

  TXFonts fonts_;
  TFormulaHandler formulas_;
  TMSOPictures group_;
};

TEST_F(DrawingLayerTest, PropertyTableKeepsValuesStringsAndItsWrittenCount) {
  TOPT props;
  props.AddValue(0x00BF, 0x00080008);
  props.AddString(0x0105, u"Main engine.png");
  props.AddValue(0x0104, 2, true);
  EXPECT_EQ(props.WrittenCount(), 0) << "the count is brought up to date by UpdateCount only";
  props.UpdateCount();
  EXPECT_EQ(props.GetPropString(0x0105), u"Main engine.png");
  EXPECT_EQ(props.GetPropValue(0x0104), 2);
  EXPECT_EQ(props.GetPropValue(0x0181), -1);
  props.SetPropString(0x0105, u"Aft");
  // The string is the second property added. Its value slot holds 8, the byte size of its data,
  // and DataSize counts 6 bytes for each of the three properties plus those 8.
  EXPECT_EQ(props.PropValueAt(1), 8u);
  EXPECT_EQ(props.DataSize(), 3 * 6 + 8);

  TOPT copy;
  props.AssignTo(copy);
  // The copy takes the updated count of 3.
  EXPECT_EQ(copy.WrittenCount(), 3);
  EXPECT_EQ(copy.GetPropString(0x0105), u"Aft");
  EXPECT_EQ(copy.GetPropValue(0x0104), 2);

  std::vector<uint8_t> body;
  props.WriteToBuffer(body, false);
  body.pop_back();  // the complex data comes short
  TOPT damaged;
  // ReadFromBuffer is given a count of 3, matching the table written, so only the short data makes
  // it fail.
  EXPECT_EQ(DrawingMessageOf([&] { damaged.ReadFromBuffer(body, 3); }),
            "Error when reading OPT items, Length <> 0");
}

TEST_F(DrawingLayerTest, RegisteredDrawingWithoutShapesRegistersOnce) {
  auto drawing = NewDrawing();
  drawing->EnsureRegistered();
  // The second call finds the drawing registered already and adds no entry.
  drawing->EnsureRegistered();
  ASSERT_EQ(group_.DGG().entries.size(), 1u);
  EXPECT_EQ(group_.DGG().saved_drawing_count, 1u);
  // Destroying the drawing removes its DGG entry.
  drawing.reset();
  // No entry is left behind that points at the freed drawing.
  EXPECT_TRUE(group_.DGG().entries.empty());
}

TEST_F(DrawingLayerTest, NewDrawingTakesTheLowestFreeIdAndFullBlocksGoOnInFurtherOnes) {
  auto hull = NewDrawing();
  auto engine = NewDrawing();
  auto tanks = NewDrawing();
  hull->AddBasic();
  engine->AddBasic();
  tanks->AddBasic();
  // hull, engine and tanks hold ids 1, 2 and 3. Freeing engine leaves 2 as the lowest free id,
  // which cargo then takes.
  engine.reset();
  auto cargo = NewDrawing();
  cargo->AddBasic();
  EXPECT_EQ(cargo->DrawingId(), 2u);

  // The first drawing fills its block of 1024 ids and goes on in a further one.
  for (int i = 0; i < 1100; ++i) hull->AddBasic();
  EXPECT_EQ(hull->Blocks().size(), 2u);
  EXPECT_EQ(hull->Blocks()[1], 5120u);
  const EscherWalk walk = Walk(WriteAll({hull.get(), tanks.get(), cargo.get()}));
  EXPECT_TRUE(walk.faults.empty()) << ::testing::PrintToString(walk.faults);
  EXPECT_EQ(walk.dgg.clusters.size(), 4u);
  // hull's 1101 basics plus its root give 1102 shapes, and tanks and cargo each hold one basic and
  // a root, giving 2 each. The four clusters are hull's two blocks plus one for each other
  // drawing.
  EXPECT_EQ(walk.dgg.saved_shapes, 1102u + 2u + 2u);
}

TEST_F(DrawingLayerTest, ShapeLongerThanOneRecordIsRefused) {
  auto drawing = NewDrawing();
  drawing->AddBasic();
  TShapeClientAnchor& text = drawing->AddText();
  // 5000 UTF-16 characters make this one property's data larger than one record can hold.
  text.Properties().AddString(0x0380, std::u16string(5000, u'x'));
  RecordCapture capture;
  EXPECT_EQ(DrawingMessageOf([&] { drawing->WriteRecords(capture.Writer()); }),
            "The records of a shape are longer than one record");
}

TEST_F(DrawingLayerTest, PicturesAreMarkedByTheShapesThatShowThem) {
  rtl::TMemoryStream bytes;
  bytes.Write("JFIF", 4);
  bytes.Seek(0, rtl::soBeginning);
  group_.Add().LoadFromStream(bytes, u"bridge.jpg", msoblipJPEG);
  auto drawing = NewDrawing();
  TDrawingObjects objects(*drawing);
  TDrwPicture& none = objects.Pictures().Add();
  // No shape refers to a picture yet, so the store's item stays unmarked.
  drawing->MarkUsedPictures();
  EXPECT_EQ(group_.Items(0).UsageMark(), 0u);
  none.SetPictureId(1);
  drawing->MarkUsedPictures();
  EXPECT_EQ(group_.Items(0).UsageMark(), 1u);
  // Id 2 points past the store's only picture. Set directly on the properties, it bypasses
  // SetPictureId's range check and fails only when pictures are marked.
  objects.Pictures().Add().Shape().Properties().SetPropValue(0x0104, 2);
  EXPECT_EQ(DrawingMessageOf([&] { drawing->MarkUsedPictures(); }), "Unassigned picture in file.");
}

TEST_F(DrawingLayerTest, DrawingObjectsReadAndWriteTheirShapes) {
  auto drawing = NewDrawing();
  TDrawingObjects objects(*drawing);
  TDrwBasic& basic = objects.Basics().Add();
  EXPECT_EQ(basic.Name(), "Basic 0");
  EXPECT_EQ(basic.ShapeType(), bstLine);
  EXPECT_EQ(basic.FillColor(), -1);
  basic.SetFillColor(0x0800000A);
  EXPECT_EQ(basic.FillColor(), -1) << "a line has no fill";
  basic.SetShapeType(bstArrow);
  EXPECT_EQ(basic.ShapeType(), bstArrow);
  // Switching to a rectangle refills the properties, which brings in the fill colour 0x0800000D.
  basic.SetShapeType(bstRectangle);
  EXPECT_EQ(basic.Shape().ObjKind(), 2);
  EXPECT_EQ(basic.FillColor(), 0x0800000D);

  // Positions outside the sheet are refused, never wrapped onto another cell.
  EXPECT_THROW(basic.SetCol1(256), rtl::ERangeError);
  EXPECT_THROW(basic.SetRow2(65536), rtl::ERangeError);
  // Col1 keeps its value after the refused calls.
  EXPECT_EQ(basic.Col1(), 1);
  basic.SetFlipVertical(true);
  basic.SetFlipVertical(false);
  // Setting the flip and then clearing it leaves the flag bit clear.
  EXPECT_EQ(basic.Shape().Flags() & 0x80, 0u);

  TDrwAutoShape& arrow = objects.AutoShapes().Add();
  EXPECT_EQ(arrow.ShapeType(), astSun);
  arrow.SetShapeType(astQuadArrowCallout);
  EXPECT_EQ(arrow.Shape().ShapeType(), 83);
  // 15 lies outside 1 to 14, so it falls back to the sun's shape type.
  arrow.SetShapeType(15);
  EXPECT_EQ(arrow.ShapeType(), astSun);

  TDrwText& text = objects.Texts().Add();
  text.SetText(std::u16string(40000, u'c'));
  // 40000 characters are cut to 32767.
  EXPECT_EQ(text.Text().size(), 32767u);
  // A text cut at its limit keeps no half of a surrogate pair.
  text.SetText(std::u16string(32766, u'c') + u"\U0001F6E2");
  // The 32767th unit would be the pair's high half, so the cut falls one unit earlier, at 32766.
  EXPECT_EQ(text.Text(), std::u16string(32766, u'c'));

  rtl::TMemoryStream jpeg;
  jpeg.Write("JFIF", 4);
  for (const char16_t* name : {u"/ship/bow.jpg", u"/ship/stern.jpg"}) {
    jpeg.Seek(0, rtl::soBeginning);
    group_.Add().LoadFromStream(jpeg, name, msoblipJPEG);
  }
  TDrwPicture& picture = objects.Pictures().Add();
  // The name is matched against the full stored name ignoring case, then stored without its path.
  picture.SetPictureName(u"/SHIP/STERN.JPG");
  EXPECT_EQ(picture.PictureId(), 2);
  EXPECT_EQ(picture.PictureName(), u"stern.jpg");
  picture.SetPictureId(0);
  EXPECT_EQ(picture.PictureName(), u"");
  // Only two pictures exist, so 3 is out of range.
  EXPECT_EQ(DrawingMessageOf([&] { picture.SetPictureId(3); }), "Picture Id out of range.");
  EXPECT_EQ(DrawingMessageOf([&] { picture.SetPictureName(u"keel.png"); }), "Can not find picture: keel.png");

  // A deleted item's shape stays in the drawing.
  objects.Texts().Delete(0);
  // Four shapes remain: the text, the basic, the auto shape and the picture.
  EXPECT_EQ(drawing->ShapeCount(), 4);
}

TEST_F(DrawingLayerTest, ListBoxLinksAndButtonMacros) {
  auto drawing = NewDrawing();
  TControlObjects controls(*drawing);
  TControlListBox& box = controls.ListBoxes().Add();
  // A new list box starts linked to $B$2, with $A$1:$A$6 as its source.
  EXPECT_EQ(box.DestCell(), "$B$2");
  EXPECT_EQ(box.SourceArea(), "$A$1:$A$6");
  box.SetDestCell("B7");
  EXPECT_EQ(box.DestCell(), "$B$7");
  EXPECT_EQ(DrawingMessageOf([&] { box.SetSourceArea("A1"); }), "Invalid area reference");
  EXPECT_EQ(DrawingMessageOf([&] { box.SetDestCell("A1:B2"); }), "Invalid cell reference");
  // The refused area leaves the old source in place.
  EXPECT_EQ(box.SourceArea(), "$A$1:$A$6");

  TControlComboBox& combo = controls.ComboBoxes().Add();
  // A new combo box spans rows 1 to 2.
  EXPECT_EQ(combo.Row1(), 1);
  EXPECT_EQ(combo.Row2(), 2);

  for (const char16_t* name : {u"FuelOil", u"LubeOil", u"StartPumps"}) {
    formulas_.InternalNames().Add().SetName(name);
  }
  TControlButton& button = controls.Buttons().Add();
  EXPECT_EQ(button.Text(), u"Button");
  EXPECT_EQ(DrawingMessageOf([&] { button.SetMacroName(u"StopPumps"); }), "Can not find Name StopPumps");
  // The macro is found ignoring case and stored with the defined name's own spelling.
  button.SetMacroName(u"startpumps");
  EXPECT_EQ(button.MacroName(), u"StartPumps");
  const auto* data = static_cast<TShapeControlButton*>(button.Shape().ObjectData());
  const std::vector<uint8_t>& macro = data->MacroFormula();
  ASSERT_EQ(macro.size(), 13u);
  // The token's own size, and the EXTERNSHEET entry of the workbook itself.
  EXPECT_EQ(rtl::LoadLE16(&macro[0]), 7);
  EXPECT_EQ(macro[6], 0x39);
  const int32_t own = formulas_.ExternalNames().SheetToExtSheet(0, 1);
  EXPECT_EQ(rtl::LoadLE16(&macro[7]), own);
  EXPECT_EQ(
      formulas_.ExternalNames().SupBook(formulas_.ExternalNames().ExtSheet(own).sup_book_index).encoded_name,
      "");
  // StartPumps is the third name added, so its index is 3.
  EXPECT_EQ(rtl::LoadLE16(&macro[9]), 3);
}

// Everything a drawing can hold, written and read back into a new workbook's group.
TEST_F(DrawingLayerTest, WrittenDrawingReadsBack) {
  auto drawing = NewDrawing();
  TDrawingObjects objects(*drawing);
  TControlObjects controls(*drawing);
  objects.Texts().Add().SetText(u"Scavenge space inspected");
  TDrwNote& note = objects.Notes().Add();
  note.SetText(u"BN low");
  note.SetAuthor(u"Chief Engineer");
  objects.Basics().Add().SetShapeType(bstEllipse);
  objects.AutoShapes().Add();
  objects.Pictures().Add();
  controls.ListBoxes().Add().SetSourceArea("C1:C9");
  controls.ComboBoxes().Add();
  formulas_.InternalNames().Add().SetName(u"DrainOil");
  controls.Buttons().Add().SetMacroName(u"DrainOil");

  RecordCapture capture;
  drawing->WriteRecords(capture.Writer());
  const std::vector<uint8_t> bytes = capture.Bytes();

  TXFonts fonts;
  TFormulaHandler formulas;
  formulas.InternalNames().Add().SetName(u"DrainOil");
  TMSOPictures group;
  TEscherDrawing loaded(group, fonts, &formulas);
  std::vector<TShapeClientAnchor*> announced;
  // The callback collects top-level shapes in file order, which the indexes below rely on.
  loaded.SetOnShapeRead([&](TShapeClientAnchor& shape) { announced.push_back(&shape); });
  TBiffRecordCursor cursor(bytes);
  loaded.ReadRecords(cursor);
  // Eight shapes: text, note, basic, auto shape, picture, list box, combo box and button.
  ASSERT_EQ(loaded.ShapeCount(), 8);
  EXPECT_EQ(announced.size(), 8u);
  EXPECT_EQ(loaded.DrawingId(), 1u);
  // Drawing id 1 and root shape id 1024 are taken from the DG and the root's SP as read.
  EXPECT_EQ(loaded.Root().ShapeId(), 1024u);
  TControlObjects read_controls(loaded);
  TDrawingObjects read_objects(loaded);
  EXPECT_EQ(read_objects.Texts().AddShape(*announced[0]).Text(), u"Scavenge space inspected");
  EXPECT_EQ(read_objects.Notes().AddShape(*announced[1]).Text(), u"BN low");
  EXPECT_EQ(read_objects.Basics().AddShape(*announced[2]).ShapeType(), bstEllipse);
  TControlListBox& box = read_controls.ListBoxes().AddShape(*announced[5]);
  EXPECT_EQ(box.SourceArea(), "$C$1:$C$9");
  EXPECT_EQ(box.DestCell(), "$B$2");
  // Index 6 is the combo box, read back as list box data with Combo set.
  EXPECT_EQ(static_cast<TShapeControlListBox*>(announced[6]->ObjectData())->Combo(), true);
  EXPECT_EQ(read_controls.Buttons().AddShape(*announced[7]).MacroName(), u"DrainOil");
  EXPECT_EQ(read_controls.Buttons().Items(0).Text(), u"Button");

  // Written again, the loaded drawing gives the shapes' records it was read from.
  RecordCapture again;
  loaded.WriteRecords(again.Writer());
  std::vector<CapturedRecord> first = capture.Records();
  std::vector<CapturedRecord> second = again.Records();
  std::erase_if(first, [](const CapturedRecord& r) { return r.id == kIdNote; });
  std::erase_if(second, [](const CapturedRecord& r) { return r.id == kIdNote; });
  ASSERT_EQ(first.size(), second.size());
  // Every remaining record must match by id and by body, in order.
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].id, second[i].id) << i;
    EXPECT_EQ(first[i].body, second[i].body) << "record " << i << " id " << first[i].id;
  }
}

TEST_F(DrawingLayerTest, DamagedDrawingRecordsGiveTheLoadersMessages) {
  auto drawing = NewDrawing();
  TDrawingObjects objects(*drawing);
  objects.Texts().Add().SetText(u"Cylinder 3");
  objects.Basics().Add();
  RecordCapture capture;
  drawing->WriteRecords(capture.Writer());
  const std::vector<uint8_t> good = capture.Bytes();

  auto read = [&](std::vector<uint8_t> bytes) {
    TXFonts fonts;
    TMSOPictures group;
    // Each attempt gets a fresh group and fonts, with no formula handler.
    TEscherDrawing loaded(group, fonts, nullptr);
    TBiffRecordCursor cursor(bytes);
    return DrawingMessageOf([&] { loaded.ReadRecords(cursor); });
  };
  EXPECT_EQ(read(good), "(no exception)");
  std::vector<uint8_t> bytes = good;
  // Changing the first record's id to OBJ means Read does not find the opening MSODRAWING.
  rtl::StoreLE16(&bytes[0], kIdObj);
  EXPECT_EQ(read(bytes), "Error on reading shape #0\rExpected record missing: DGCONTAINER");
  bytes = good;
  // Offset 4 skips the BIFF record header, 8 skips the DGCONTAINER header, and 2 more lands on the
  // DG's type.
  bytes[4 + 8 + 2] = 0x07;  // the DG becomes another record
  EXPECT_EQ(read(bytes), "Error on reading shape #0\rExpected record missing: DG");
  bytes = good;
  rtl::StoreLE32(&bytes[4 + 4], 0x7FFFFFF0);  // the DGCONTAINER claims far more than there is
  // Both shapes read correctly. The loader then looks for more DGCONTAINER bytes, finds no further
  // MSODRAWING, and reports after two shapes.
  EXPECT_EQ(read(bytes), "Error on reading shape #2\rExpected record missing: MSODRAWING");
  bytes.assign(good.begin(), good.begin() + 60);
  // Cut to 60 bytes, the input fails before any shape is finished, so only the prefix of the
  // message is fixed.
  EXPECT_NE(read(bytes).find("Error on reading shape #0\r"), std::string::npos);
}

}  // namespace
}  // namespace workbook
