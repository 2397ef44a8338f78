/*
 * Turns condition formulas between text and tokens through the sheet owner's formula handler, and
 * derives each condition's CF option flags from the used flags of its blocks. A conditional format
 * is written as a CONDFMT header followed by one CF record per formatted condition. The header's
 * condition count and the CF records both come from HasFormatting, so they agree. Both record
 * kinds are checked against the writer's maximum size before writing and raise EXLSError instead
 * of spilling over.
 */
#include "workbook/sheets/conditional_formats.h"

#include "platform/rtl/text_encoding.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"
#include "workbook/sheets/written_formulas.h"

namespace workbook {
namespace {

// The token byte cap handed to the encoder for each formula.
constexpr int32_t kMaxConditionFormula = 1024;
// All low 22 bits are set; each used part clears its own bit below.
constexpr uint32_t kBaseOptionFlags = 0x003FFFFF;
constexpr uint32_t kFontBlock = 0x04000000;
constexpr uint32_t kBorderBlock = 0x10000000;
constexpr uint32_t kPatternBlock = 0x20000000;

// The check runs before Begin, so nothing partial is written.
void CheckConditionFits(size_t length, const TRecordWriter& writer) {
  if (length > static_cast<size_t>(writer.MaxRecordData())) {
    throw EXLSError("The conditional format does not fit in one record");
  }
}

void WriteArea(TRecordWriter& writer, const TAreaRecord& area) {
  // Rows are written first, then columns.
  writer.Word(area.row1).Word(area.row2).Word(area.col1).Word(area.col2);
}

}  // namespace

std::vector<uint8_t> TCondFmtData::Encode(std::u16string_view text) const {
  // An empty text gives no tokens, which removes the formula and makes it write with length zero.
  if (text.empty()) return {};
  // Class 0 is passed here, where data validations pass a reference class.
  return FormulaHandlerOf(sheets_).EncodeFormula(text, 0, kMaxConditionFormula);
}

std::u16string TCondFmtData::Decode(const std::vector<uint8_t>& tokens) const {
  if (tokens.empty()) return {};
  // The handler decodes to UTF-8, which is converted to the UTF-16 the accessors return.
  return rtl::Utf8ToUtf16(FormulaHandlerOf(sheets_).DecodeFormula(tokens));
}

std::u16string TCondFmtData::Formula1() const {
  return Decode(formula1_);
}
void TCondFmtData::SetFormula1(std::u16string_view text) {
  formula1_ = Encode(text);
}
std::u16string TCondFmtData::Formula2() const {
  return Decode(formula2_);
}
void TCondFmtData::SetFormula2(std::u16string_view text) {
  formula2_ = Encode(text);
}

uint32_t TCondFmtData::OptionFlags() const {
  // e.g. only a left border: (0x003FFFFF & ~0x400) | 0x10000000 = 0x103FFBFF; a block bit is set
  // only when that block is used.
  uint32_t flags = kBaseOptionFlags;
  if (font_.Used()) flags |= kFontBlock;
  if (border_.Used()) {
    flags |= kBorderBlock;
    if (border_.LeftUsed()) flags &= ~0x0400u;
    if (border_.RightUsed()) flags &= ~0x0800u;
    if (border_.TopUsed()) flags &= ~0x1000u;
    if (border_.BottomUsed()) flags &= ~0x2000u;
  }
  if (pattern_.Used()) {
    flags |= kPatternBlock;
    if (pattern_.PatternUsed()) flags &= ~0x00010000u;
    if (pattern_.ForeUsed()) flags &= ~0x00020000u;
    if (pattern_.BackUsed()) flags &= ~0x00040000u;
  }
  return flags;
}

void TCondFmtData::Assign(const TCondFmtData& source) {
  // sheets_ is a reference and stays bound to this condition's own owner.
  cf_type_ = source.cf_type_;
  comp_operator_ = source.comp_operator_;
  formula1_ = source.formula1_;
  formula2_ = source.formula2_;
  font_.Assign(source.font_);
  border_.Assign(source.border_);
  pattern_.Assign(source.pattern_);
}

void TCondFmtData::WriteRecord(TRecordWriter& writer, int32_t base_col, int32_t base_row) const {
  // Formulas are stored without a base and are rebased to the given cell on each write.
  const std::vector<uint8_t> formula1 = RelativeToBase(formula1_, base_col, base_row);
  // Only between and not between compare with two formulas; a second formula beside another
  // operator makes readers stumble (Gnumeric asserts), so it stays kept but unwritten.
  const bool two_formulas = CompareCell() && (comp_operator_ == coBetween || comp_operator_ == coNotBetween);
  const std::vector<uint8_t> formula2 =
      two_formulas ? RelativeToBase(formula2_, base_col, base_row) : std::vector<uint8_t>();
  // 12 header bytes (two bytes, two length words, the flags dword and a zero word), plus each used
  // block and each formula; e.g. a font and a 7-byte Formula1 give 12 + 118 + 7 = 137.
  const size_t length = 12 + (font_.Used() ? TCondFmtFont::kSize : 0) +
                        (border_.Used() ? TCondFmtBorder::kSize : 0) +
                        (pattern_.Used() ? TCondFmtPattern::kSize : 0) + formula1.size() + formula2.size();
  CheckConditionFits(length, writer);
  writer.Begin(kIdCf);
  writer.Byte(cf_type_)
      .Byte(comp_operator_)
      .Word(static_cast<uint16_t>(formula1.size()))
      .Word(static_cast<uint16_t>(formula2.size()))
      .DWord(OptionFlags())
      .Word(0);
  // The blocks follow the order of their flag bits, font, border, then pattern, and the formulas
  // come after them.
  if (font_.Used()) writer.Bytes(font_.Block().data(), font_.Block().size());
  if (border_.Used()) writer.Bytes(border_.Block().data(), border_.Block().size());
  if (pattern_.Used()) writer.Bytes(pattern_.Block().data(), pattern_.Block().size());
  if (!formula1.empty()) writer.Bytes(formula1.data(), formula1.size());
  if (!formula2.empty()) writer.Bytes(formula2.data(), formula2.size());
  writer.Finish();
}

const TCondFmtData* TConditionalFormat::Conditions(int32_t index) const {
  // Valid only for an index of 0 to 2.
  const TCondFmtData* conditions[] = {&condition1_, &condition2_, &condition3_};
  return conditions[index];
}

int32_t TConditionalFormat::ConditionCount() const {
  int32_t count = 0;
  // Conditions without formatting are neither counted nor written.
  for (int32_t i = 0; i < 3; ++i) count += Conditions(i)->HasFormatting() ? 1 : 0;
  return count;
}

void TConditionalFormat::Assign(const TConditionalFormat& source) {
  condition1_.Assign(source.condition1_);
  condition2_.Assign(source.condition2_);
  condition3_.Assign(source.condition3_);
  // The areas are rebuilt corner by corner rather than shared with the source.
  areas_.Clear();
  for (const TCellArea& area : source.areas_.Areas())
    areas_.AddCorners(area.col1, area.row1, area.col2, area.row2);
}

void TConditionalFormat::WriteRecords(TRecordWriter& writer) {
  const int32_t count = ConditionCount();
  // A CONDFMT with no CF record to follow or with no area is left out entirely.
  if (count == 0 || areas_.Count() == 0) return;
  // The areas are normalised before the size check, so the count, the bounding area and the area
  // list all come from the same list.
  areas_.Normalize();
  // 14 bytes for the condition count, the word 1, the 8-byte bounding area and the area count,
  // then 8 per area; e.g. two areas give 30.
  CheckConditionFits(14 + 8 * static_cast<size_t>(areas_.Count()), writer);
  writer.Begin(kIdCondFmt);
  writer.Word(static_cast<uint16_t>(count)).Word(1);
  WriteArea(writer, areas_.GetBoundingArea());
  writer.Word(static_cast<uint16_t>(areas_.Count()));
  for (const TCellArea& area : areas_.Areas()) WriteArea(writer, area.GetArea());
  writer.Finish();
  // Relative references count from the top-left cell of the first area.
  const TCellArea& first = areas_.Areas().front();
  for (int32_t i = 0; i < 3; ++i) {
    // Every condition gets the same base, so all of them share one reference cell.
    if (Conditions(i)->HasFormatting()) Conditions(i)->WriteRecord(writer, first.col1, first.row1);
  }
}

void TConditionalFormats::WriteRecords(TRecordWriter& writer) {
  // Items are written in list order; an item with nothing to write adds no record.
  for (int32_t i = 0; i < Count(); ++i) Items(i).WriteRecords(writer);
}

}  // namespace workbook
