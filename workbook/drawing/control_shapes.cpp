/*
 * Builds, loads and writes the OBJ records of list boxes, combo boxes and buttons. A list box
 * keeps its linked cell and source area as small formula byte arrays, plus the raw subrecords it
 * was loaded from; while changed_ is false WriteRecords replays those raw bytes, and a setter that
 * alters the link or source makes it rebuild them from the fields. A button keeps its macro as a
 * name token that indexes the workbook's defined names through the formula handler.
 */
#include "workbook/drawing/control_shapes.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/cell_references.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

namespace {

constexpr uint8_t kTokenRef = 0x24;
constexpr uint8_t kTokenArea = 0x25;
constexpr uint8_t kTokenNameX = 0x39;
constexpr uint16_t kListDataLength = 0x1FDE;
constexpr uint8_t kComboDropData[10] = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A};
// Offset of the selected-item word in tail_, after 0xF0 and the line count at 1; the flags sit at
// 5.
constexpr size_t kTailSelected = 3;

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  rtl::StoreLE16(&bytes[at], value);
}

}  // namespace

TShapeControlListBox::TShapeControlListBox() : link_(5, 0), source_(9, 0) {
  own_obj_ = true;
  static constexpr uint16_t kScroll[8] = {0, 0, 4, 1, 5, 0, 16, 1};
  for (size_t i = 0; i < 8; ++i) rtl::StoreLE16(&scroll_[4 + 2 * i], kScroll[i]);
  link_[0] = kTokenRef;
  PutWord(link_, 1, 1);
  PutWord(link_, 3, 1);
  source_[0] = kTokenArea;
  PutWord(source_, 1, 0);
  PutWord(source_, 3, 5);
  PutWord(source_, 5, 0);
  PutWord(source_, 7, 0);
  tail_[0] = 0xF0;
  rtl::StoreLE16(&tail_[1], 5);
  rtl::StoreLE16(&tail_[5], 8);
}

void TShapeControlListBox::CheckLink() const {
  // The accessors read fixed offsets that only hold for this exact 5-byte reference form, so a
  // loaded link of another form raises.
  if (link_.size() != 5 || link_[0] != kTokenRef) throw rtl::Exception("Unknown SBS formula.");
}

void TShapeControlListBox::CheckSource() const {
  if (source_.size() != 9 || source_[0] != kTokenArea) throw rtl::Exception("Unknown LBS formula.");
}

std::string TShapeControlListBox::DestCell() const {
  CheckLink();
  // The link keeps the row at offset 1 and the column at 3; the column is cut to 8 bits.
  return ColRowToRefStr(static_cast<uint8_t>(rtl::LoadLE16(&link_[3])), rtl::LoadLE16(&link_[1]), true, true);
}

void TShapeControlListBox::SetDestCell(std::string_view text) {
  TCellRef ref;
  if (!RefStrToColRow(text, ref)) throw rtl::Exception("Invalid cell reference");
  CheckLink();
  const auto row = static_cast<uint16_t>(ref.row);
  const auto col = static_cast<uint16_t>(ref.col);
  // An unchanged value leaves changed_ alone, so a loaded box still writes its original bytes.
  if (rtl::LoadLE16(&link_[1]) == row && rtl::LoadLE16(&link_[3]) == col) return;
  PutWord(link_, 1, row);
  PutWord(link_, 3, col);
  changed_ = true;
}

std::string TShapeControlListBox::SourceArea() const {
  CheckSource();
  // Rows sit at offsets 1 and 3 and columns at 5 and 7; the default source gives rows 0..5 and
  // columns 0..0.
  return AreaToRefStr(static_cast<uint8_t>(rtl::LoadLE16(&source_[5])), rtl::LoadLE16(&source_[1]),
                      static_cast<uint8_t>(rtl::LoadLE16(&source_[7])), rtl::LoadLE16(&source_[3]), true,
                      true, true, true);
}

void TShapeControlListBox::SetSourceArea(std::string_view text) {
  TCellRef first;
  TCellRef last;
  if (!RefStrToArea(text, first, last)) throw rtl::Exception("Invalid area reference");
  CheckSource();
  const uint16_t values[4] = {static_cast<uint16_t>(first.row), static_cast<uint16_t>(last.row),
                              static_cast<uint16_t>(first.col), static_cast<uint16_t>(last.col)};
  bool same = true;
  for (size_t i = 0; i < 4; ++i) same = same && rtl::LoadLE16(&source_[1 + 2 * i]) == values[i];
  if (same) return;
  for (size_t i = 0; i < 4; ++i) PutWord(source_, 1 + 2 * i, values[i]);
  changed_ = true;
}

// Each subrecord of the OBJ record updates one part; the end subrecord is skipped and an id the
// switch does not know raises.
bool TShapeControlListBox::LoadObjData(TBaseRecordStorage& storage) {
  for (int32_t i = 0; i < storage.Count(); ++i) {
    const TRawRecord& sub = storage.Items(i);
    const std::vector<uint8_t>& data = sub.body;
    switch (sub.id) {
      case kFtEnd:
        break;
      case kFtMacro:
        macro_ = data;
        break;
      case kFtScrollData:
        if (data.size() != scroll_.size()) throw EXLSError("Scroll data of a list box not 20 bytes");
        std::copy(data.begin(), data.end(), scroll_.begin());
        break;
      case kFtScrollFormula:
        scroll_formula_ = data;
        // A formula size of 5 means the 5-byte reference token sits at bytes 6..10, after the size
        // word and four more bytes, as WriteRecords lays it out.
        if (data.size() >= 11 && rtl::LoadLE16(data.data()) == 5)
          link_.assign(data.begin() + 6, data.begin() + 11);
        break;
      case kFtListData: {
        list_data_ = data;
        // The body is a block-size word, a formula-size word that must be 9, four bytes, the area
        // at 8..16 and the tail at 17..23; other forms are kept only as raw bytes.
        if (data.size() >= 4 && rtl::LoadLE16(&data[2]) == 9 && data.size() >= 8 + 9 + 7) {
          block_size_ = rtl::LoadLE16(data.data());
          source_.assign(data.begin() + 8, data.begin() + 17);
          std::copy(data.begin() + 17, data.begin() + 24, tail_.begin());
          selection_.clear();
          // Either flag bit in 0x30 means one selection byte per line follows the tail, e.g. 5
          // lines need 29 bytes in all.
          if ((rtl::LoadLE16(&tail_[5]) & 0x30) != 0) {
            const size_t lines = rtl::LoadLE16(&tail_[1]);
            if (data.size() < 24 + lines) throw EXLSError("List data of a list box too short");
            selection_.assign(data.begin() + 24, data.begin() + 24 + static_cast<std::ptrdiff_t>(lines));
          }
          i = storage.Count();  // the list data ends the walk
        }
        break;
      }
      case kFtCommonData:
        if (data.size() < 6) throw EXLSError("Common data of an object too short");
        obj_id_ = rtl::LoadLE16(&data[2]);
        option_flags_ = rtl::LoadLE16(&data[4]);
        break;
      default:
        throw rtl::Exception(rtl::Format("Unknown record %.4X in OBJ LBS", {static_cast<int>(sub.id)}));
    }
  }
  // A fresh load resets changed_, so writing replays the stored subrecords until a setter alters
  // the link or source.
  own_obj_ = true;
  changed_ = false;
  return true;
}

void TShapeControlListBox::AssignTo(TShapeOutsideMso&) const {
  throw rtl::Exception("TShapeControlListBox: Assign not implemented");
}

void TShapeControlListBox::WriteRecords(TRecordWriter& writer) const {
  writer.Begin(kIdObj);
  // Kind, id and flags take 2+2+2 bytes and the 12 zero bytes complete the 18.
  writer.Word(kFtCommonData).Word(18).Word(combo_ ? kObjKindComboBox : kObjKindListBox).Word(obj_id_);
  writer.Word(option_flags_).Zeros(12);
  writer.Word(kFtScrollData).Word(20).Bytes(scroll_.data(), scroll_.size());
  if (!macro_.empty())
    writer.Word(kFtMacro).Word(static_cast<uint16_t>(macro_.size())).Bytes(macro_.data(), macro_.size());
  if (!changed_) {
    if (!scroll_formula_.empty()) {
      writer.Word(kFtScrollFormula).Word(static_cast<uint16_t>(scroll_formula_.size()));
      writer.Bytes(scroll_formula_.data(), scroll_formula_.size());
    }
    // The list data was kept to the end of the record it was read from, its closing word
    // included: it goes back as it came.
    writer.Word(kFtListData).Word(kListDataLength).Bytes(list_data_.data(), list_data_.size());
    writer.Finish();
    return;
  }
  // The size word counts the 5-byte token plus the formula's own size word and four zero bytes:
  // 11.
  writer.Word(kFtScrollFormula).Word(static_cast<uint16_t>(link_.size() + 6));
  writer.Word(static_cast<uint16_t>(link_.size())).Word(0).Word(0).Bytes(link_.data(), link_.size());
  std::array<uint8_t, 7> tail = tail_;
  // Only the written copy takes 2 as its selected-item word; tail_ keeps its own value.
  rtl::StoreLE16(&tail[kTailSelected], 2);
  writer.Word(kFtListData)
      .Word(kListDataLength)
      .Word(block_size_)
      .Word(static_cast<uint16_t>(source_.size()));
  // The four zero bytes put the area at offset 8 of the body, where LoadObjData reads it.
  writer.Zeros(4).Bytes(source_.data(), source_.size()).Bytes(tail.data(), tail.size());
  writer.Bytes(selection_.data(), selection_.size()).Word(0);
  if (combo_) writer.Bytes(kComboDropData, sizeof kComboDropData);
  writer.Finish();
}

TShapeControlButton::TShapeControlButton(TFormulaHandler* formulas) : formulas_(formulas) {
  own_obj_ = true;
  SetText(u"Button");
}

std::u16string TShapeControlButton::MacroName() const {
  // The macro must hold the name token at byte 6 with its one-based name index word at 9, e.g.
  // word 3 reads names.Items(2); otherwise, or without a formula handler, there is no name.
  if (macro_.size() < 11 || macro_[6] != kTokenNameX || formulas_ == nullptr) {
    return {};
  }
  const int32_t index = rtl::LoadLE16(&macro_[9]) - 1;
  TInternalNames& names = formulas_->InternalNames();
  if (index < 0 || index >= names.Count()) return {};
  return names.Items(index).Name();
}

void TShapeControlButton::SetMacroName(std::u16string_view name) {
  const int32_t index = formulas_ != nullptr ? formulas_->InternalNames().IndexOfName(name) : -1;
  if (index < 0) {
    throw rtl::Exception("Can not find Name " + rtl::Utf16ToUtf8(name));
  }
  // The token names the defined name through the EXTERNSHEET entry of the workbook itself.
  const int32_t ext_sheet = formulas_->ExternalNames().SheetToExtSheet(0, 1);
  // The size word, four zero bytes, the token at 6, the sheet word at 7, the one-based name word
  // at 9 and two zero bytes; the size 7 counts bytes 6..12.
  macro_.assign(13, 0);
  PutWord(macro_, 0, 7);  // the size of the tNameX token
  macro_[6] = kTokenNameX;
  PutWord(macro_, 7, static_cast<uint16_t>(ext_sheet));
  PutWord(macro_, 9, static_cast<uint16_t>(index + 1));
}

bool TShapeControlButton::LoadObjData(TBaseRecordStorage& storage) {
  for (int32_t i = 0; i < storage.Count(); ++i) {
    const TRawRecord& sub = storage.Items(i);
    if (sub.id == kFtMacro) {
      macro_ = sub.body;
    } else if (sub.id == kFtCommonData) {
      if (sub.body.size() < 6) throw EXLSError("Common data of an object too short");
      obj_id_ = rtl::LoadLE16(&sub.body[2]);
      option_flags_ = rtl::LoadLE16(&sub.body[4]);
    }
  }
  own_obj_ = true;
  return true;
}

void TShapeControlButton::WriteRecords(TRecordWriter& writer) const {
  writer.Begin(kIdObj);
  writer.Word(kFtCommonData).Word(18).Word(kObjKindButton).Word(obj_id_).Word(option_flags_).Zeros(12);
  if (!macro_.empty())
    writer.Word(kFtMacro).Word(static_cast<uint16_t>(macro_.size())).Bytes(macro_.data(), macro_.size());
  // The end subrecord closes the OBJ record; the text records follow as records of their own.
  writer.Word(kFtEnd).Word(0);
  writer.Finish();
  WriteTextRecords(writer);
}

}  // namespace workbook
