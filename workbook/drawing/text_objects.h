#pragma once
// The object data of text-bearing shapes: TShapeOutsideMsoBaseText (text boxes, and the text of
// buttons) with its TXO data, text and formatting runs, and TShapeOutsideMsoNote (cell comments)
// with the cell, option word and author its NOTE record carries.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/drawing/shapes.h"

namespace workbook {

// One formatting run of a text object: from this character on, this font.
struct TTXORun {
  uint16_t first_char = 0;
  uint16_t font_index = 0;
};

// Texts are cut to this many characters.
inline constexpr size_t kMaxObjectText = 32767;

class TShapeOutsideMsoBaseText : public TShapeOutsideMso {
 public:
  // Option flags 0x0212, an empty text and no runs.
  TShapeOutsideMsoBaseText();

  const std::u16string& Text() const { return text_; }
  // Cut to its first 32767 characters.
  void SetText(std::u16string_view text);
  std::vector<TTXORun>& Runs() { return runs_; }
  const std::vector<TTXORun>& Runs() const { return runs_; }
  // The 18 bytes of TXO data and the extra bytes it announces.
  std::vector<uint8_t>& TxoData() { return txo_; }
  const std::vector<uint8_t>& TxoData() const { return txo_; }

  bool IsTextObject() const override { return true; }
  void AssignTo(TShapeOutsideMso& dest) const override;
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override;
  // MSODRAWING with the CLIENTTEXTBOX, TXO, the text and the runs.
  void ReadRecords(TBiffRecordCursor& records) override;
  void WriteRecords(TRecordWriter& writer) const override;

 protected:
  void WriteTextRecords(TRecordWriter& writer) const;

 private:
  std::vector<uint8_t> txo_;
  std::u16string text_;
  std::vector<TTXORun> runs_;
};

class TShapeOutsideMsoNote : public TShapeOutsideMsoBaseText {
 public:
  int32_t CellCol() const { return cell_col_; }
  void SetCellCol(int32_t col) { cell_col_ = col; }
  int32_t CellRow() const { return cell_row_; }
  void SetCellRow(int32_t row) { cell_row_ = row; }
  uint16_t Options() const { return options_; }
  void SetOptions(uint16_t options) { options_ = options; }
  const std::u16string& Author() const { return author_; }
  void SetAuthor(std::u16string_view author) { author_ = author; }

  void AssignTo(TShapeOutsideMso& dest) const override;
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override;
  // The NOTE record; obj_id is the id of the comment's OBJ common data.
  void WriteNote(TRecordWriter& writer, uint16_t obj_id) const;

 private:
  int32_t cell_col_ = 0;
  int32_t cell_row_ = 0;
  uint16_t options_ = 0;
  std::u16string author_;
};

}  // namespace workbook
