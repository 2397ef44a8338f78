/*
 * Reads, writes and copies the records of text-bearing shapes. WriteTextRecords emits, in this
 * order: an MSODRAWING holding only a client-textbox header; the TXO with its text length and runs
 * size patched in; the text in CONTINUE records cut on whole characters; and one CONTINUE of runs.
 * ReadRecords expects the same order from a record cursor and rebuilds the TXO data, text and runs
 * from it. Notes add a cell, an option word and an author, copied through AssignTo and written as
 * a NOTE record.
 */
#include "workbook/drawing/text_objects.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/biff_record_cursor.h"
#include "workbook/drawing/escher_bytes.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

namespace {

// Byte offsets in the TXO body: the 16-bit text length, the 16-bit size of the runs record, the
// count of extra bytes, and the size of the fixed part.
constexpr size_t kTxoTextLength = 10;
constexpr size_t kTxoRunsSize = 12;
constexpr size_t kTxoExtraSize = 16;
constexpr size_t kTxoFixedSize = 18;
// A CONTINUE record of text: the option byte and at most this many characters.
constexpr size_t kCharsPerContinue = 4111;

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The first count units of text, less the first half of a surrogate pair that count would
// cut: readers decode each record of text on its own and refuse half a pair.
size_t WholeCharacters(std::u16string_view text, size_t count) {
  // A count of 1 is kept even on a high surrogate, so the writing loop always advances. With 4111
  // on a text whose unit 4110 is a high surrogate, 4110 is returned.
  if (count >= text.size() || count == 0) return std::min(count, text.size());
  return count > 1 && IsHighSurrogate(text[count - 1]) ? count - 1 : count;
}

}  // namespace

TShapeOutsideMsoBaseText::TShapeOutsideMsoBaseText() : txo_(kTxoFixedSize, 0) {
  rtl::StoreLE16(txo_.data(), 0x0212);
}

void TShapeOutsideMsoBaseText::SetText(std::u16string_view text) {
  text_ = text.substr(0, WholeCharacters(text, kMaxObjectText));
}

void TShapeOutsideMsoBaseText::AssignTo(TShapeOutsideMso& dest) const {
  // Throws when the target is not a text object; subclasses copy their own fields after this.
  auto* text = dynamic_cast<TShapeOutsideMsoBaseText*>(&dest);
  if (text == nullptr) throw EXLSError("Can not assign this interface");
  text->txo_ = txo_;
  text->text_ = text_;
  text->runs_ = runs_;
}

std::unique_ptr<TShapeOutsideMso> TShapeOutsideMsoBaseText::NewCopy() const {
  auto copy = std::make_unique<TShapeOutsideMsoBaseText>();
  AssignTo(*copy);
  return copy;
}

std::unique_ptr<TShapeOutsideMso> TShapeOutsideMsoNote::NewCopy() const {
  auto copy = std::make_unique<TShapeOutsideMsoNote>();
  AssignTo(*copy);
  return copy;
}

void TShapeOutsideMsoBaseText::WriteRecords(TRecordWriter& writer) const {
  WriteTextRecords(writer);
}

void TShapeOutsideMsoBaseText::WriteTextRecords(TRecordWriter& writer) const {
  // A copy, so the stored TXO data keeps its bytes while the length and runs size are patched for
  // this write only.
  std::vector<uint8_t> txo = txo_;
  // An empty text has no records after its TXO, its runs neither: readers that take the records
  // after the drawing's MSODRAWING as drawing data read a lone runs record as a broken shape.
  std::vector<TTXORun> runs = text_.empty() ? std::vector<TTXORun>() : runs_;
  rtl::StoreLE16(&txo[kTxoTextLength], static_cast<uint16_t>(text_.size()));
  rtl::StoreLE16(&txo[kTxoRunsSize], static_cast<uint16_t>(8 * runs.size()));
  if (!runs.empty()) runs.back().first_char = static_cast<uint16_t>(text_.size());

  std::vector<uint8_t> textbox;
  TByteBuilder(textbox).Header(0, 0, kEscherClientTextbox, 0);
  writer.Record(kIdMsoDrawing, textbox);
  writer.Record(kIdTxo, txo);
  // Text goes out at most 4111 units per CONTINUE, each after a 0x01 option byte marking UTF-16:
  // 10000 units make records of 4111, 4111 and 1778.
  for (size_t at = 0; at < text_.size();) {
    const std::u16string_view rest = std::u16string_view(text_).substr(at);
    const size_t count = WholeCharacters(rest, kCharsPerContinue);
    writer.Begin(kIdContinue);
    writer.Byte(0x01).Utf16(rest.substr(0, count));
    writer.Finish();
    at += count;
  }
  if (!runs.empty()) {
    writer.Begin(kIdContinue);
    // Each run takes 8 bytes, its first character, its font index and four zero bytes, matching
    // the 8 bytes per run stored in the TXO.
    for (const TTXORun& run : runs) writer.Word(run.first_char).Word(run.font_index).Zeros(4);
    writer.Finish();
  }
}

void TShapeOutsideMsoBaseText::ReadRecords(TBiffRecordCursor& records) {
  const TBiffRecord drawing = records.Next();
  if (drawing.id != kIdMsoDrawing || drawing.body.size() != 8 ||
      TEscherHeader::Read(drawing.body.data()).type != kEscherClientTextbox) {
    throw EXLSError("Excpected record missing: MSODRAWING");
  }
  const TBiffRecord txo = records.Next();
  if (txo.id != kIdTxo || txo.body.size() < kTxoFixedSize) throw EXLSError("Excpected record missing: TXO");
  const uint16_t extra = rtl::LoadLE16(&txo.body[kTxoExtraSize]);
  if (txo.body.size() < kTxoFixedSize + extra) throw EXLSError("Excpected record missing: TXO");
  // Only the fixed 18 bytes and the extra bytes the TXO announces are kept; anything after them is
  // dropped.
  txo_.assign(txo.body.begin(), txo.body.begin() + static_cast<std::ptrdiff_t>(kTxoFixedSize + extra));
  const uint16_t length = rtl::LoadLE16(&txo_[kTxoTextLength]);
  const uint16_t runs_size = rtl::LoadLE16(&txo_[kTxoRunsSize]);
  text_.clear();
  runs_.clear();
  // An empty text is followed by no CONTINUE records, so no runs are read either, as the writer
  // leaves them out.
  if (length == 0) return;
  while (text_.size() < length) {
    const TBiffRecord piece = records.Next();
    if (piece.id != kIdContinue || piece.body.empty()) throw EXLSError("Unicode error in TXO");
    // Bit 0 of the option byte chooses two bytes per character; otherwise each byte is one
    // character. Pieces are read until the announced length is reached, and one that would
    // overshoot it throws.
    const bool wide = (piece.body[0] & 0x01) != 0;
    const size_t bytes = piece.body.size() - 1;
    if (wide && bytes % 2 != 0) throw EXLSError("Unicode error in TXO");
    const size_t chars = wide ? bytes / 2 : bytes;
    if (text_.size() + chars > length) throw EXLSError("Unicode error in TXO");
    for (size_t i = 0; i < chars; ++i) {
      text_.push_back(wide ? static_cast<char16_t>(rtl::LoadLE16(&piece.body[1 + 2 * i]))
                           : static_cast<char16_t>(piece.body[1 + i]));
    }
  }
  if (runs_size > 0) {
    const TBiffRecord runs = records.Next();
    if (runs.id != kIdContinue || runs.body.size() < runs_size || runs_size % 8 != 0) {
      throw EXLSError("Excpected record missing: CONTINUE");
    }
    for (size_t at = 0; at < runs_size; at += 8) {
      runs_.push_back({rtl::LoadLE16(&runs.body[at]), rtl::LoadLE16(&runs.body[at + 2])});
    }
  }
}

void TShapeOutsideMsoNote::AssignTo(TShapeOutsideMso& dest) const {
  TShapeOutsideMsoBaseText::AssignTo(dest);
  // The text part is always copied; the note fields only when the target is a note too.
  if (auto* note = dynamic_cast<TShapeOutsideMsoNote*>(&dest)) {
    note->cell_col_ = cell_col_;
    note->cell_row_ = cell_row_;
    note->options_ = options_;
    note->author_ = author_;
  }
}

void TShapeOutsideMsoNote::WriteNote(TRecordWriter& writer, uint16_t obj_id) const {
  writer.Begin(kIdNote);
  // Row and column are cut to 16 bits; the author follows as a 16-bit length and an option byte,
  // 0x01 followed by UTF-16 units, or a lone 0x00 when empty.
  writer.Word(static_cast<uint16_t>(cell_row_))
      .Word(static_cast<uint16_t>(cell_col_))
      .Word(options_)
      .Word(obj_id);
  writer.Word(static_cast<uint16_t>(author_.size()));
  if (author_.empty()) {
    writer.Byte(0x00);
  } else {
    writer.Byte(0x01).Utf16(author_);
  }
  writer.Finish();
}

}  // namespace workbook
