#pragma once
// TXLSTokenizer: splits the text of a formula, written without a leading "=", into a flat list of
// tokens for the formula encoder. Outside quotes the text is upper-cased, so names, references
// and function names arrive in upper case while strings and quoted sheet names keep theirs.
// Inside a string a doubled double quote is one double quote, and inside a quoted name a doubled
// apostrophe is one apostrophe ("say ""hi""", 'O''Brien'!A1), as the decoder writes them.
// Errors go to a reporter that the encoder installs (it raises); a few malformed inputs only set
// the failure flag, which the encoder turns into "Error in formula".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/formulas/formula_separators.h"

namespace workbook {

enum TXLSTokenKind : uint8_t {
  ttNone,
  ttAdd,
  ttConcat,
  ttSub,
  ttMul,
  ttDiv,
  ttPercent,
  ttPower,
  ttGT,
  ttGE,
  ttLT,
  ttLE,
  ttEQ,
  ttNE,
  ttParenL,
  ttParenR,
  ttSpace,
  ttListSep,
  ttVectL,
  ttVectR,
  ttFunc,
  ttRef,
  ttArea,
  ttRef3d,
  ttArea3d,
  ttRefX,
  ttAreaX,
  ttNumber,
  ttString,
  ttPath,
  ttFile,
  ttName,
  ttNameX,
  ttSheetName,
  ttSheetNameX,
  ttError
};

struct TXLSToken {
  std::u16string text;
  TXLSTokenKind kind = ttNone;
};

// Error codes the tokenizer reports (their messages belong to the encoder).
inline constexpr uint8_t kErrUnknownErrorConstant = 1;  // "#..." that is no error value: an invalid constant
inline constexpr uint8_t kErrMissingQuote = 5;
inline constexpr uint8_t kErrIllegalNumber = 12;
inline constexpr uint8_t kErrIllegalCharInName = 13;
inline constexpr uint8_t kErrBadFilename = 14;
inline constexpr uint8_t kErrInvalid3dName = 15;
inline constexpr uint8_t kErrInvalidName = 16;

using TTokenizerErrorEvent = std::function<void(uint8_t code, const std::u16string& text)>;

class TXLSTokenizer {
 public:
  TXLSTokenizer() = default;

  void SetOnError(TTokenizerErrorEvent handler) { on_error_ = std::move(handler); }
  void SetSeparators(TFormulaSeparators separators) { separators_ = separators; }
  const TFormulaSeparators& Separators() const { return separators_; }

  // Clears the list and tokenizes text. Afterwards Failed tells whether tokenizing stopped.
  void Tokenize(std::u16string_view text);
  void Clear();
  bool Failed() const { return failed_; }

  int32_t Count() const { return static_cast<int32_t>(tokens_.size()); }
  const TXLSToken& Items(int32_t index) const { return tokens_.at(static_cast<size_t>(index)); }
  const std::vector<TXLSToken>& Tokens() const { return tokens_; }
  TXLSTokenKind LastKind() const { return tokens_.empty() ? ttNone : tokens_.back().kind; }
  TXLSTokenKind SecondLastKind() const {
    return tokens_.size() < 2 ? ttNone : tokens_[tokens_.size() - 2].kind;
  }
  void SetLastKind(TXLSTokenKind kind) {
    if (!tokens_.empty()) tokens_.back().kind = kind;
  }

 private:
  void Add(TXLSTokenKind kind, std::u16string text);
  void Report(uint8_t code, std::u16string text);
  void Fail() { failed_ = true; }

  void ScanNumber();
  // The digits of an exponent after a number's "E", with an optional sign; false when none follow.
  bool ScanExponent();
  void ScanErrorConstant();
  // The text between the quote at open and its closing quote, a doubled quote read as one, into
  // inner; returns the position after the closing quote, or npos (inner then holds the rest).
  size_t ScanQuotedText(size_t open, std::u16string& inner) const;
  void ScanString();
  // A quoted sheet name, or a quoted workbook reference: a path with an external name, or a
  // path, [file] and sheet.
  void ScanQuoted();
  void ScanFileName();
  void ScanReferenceOrName();
  void ScanName();
  void ScanSheetMark();
  // The length of a cell reference starting at position, 0 when none starts there.
  size_t ReferenceLength(size_t position) const;
  bool EndsName(char16_t ch) const;

  std::vector<TXLSToken> tokens_;
  std::u16string text_;      // upper-cased outside quotes
  std::u16string original_;  // as passed in, for messages
  size_t pos_ = 0;
  bool failed_ = false;
  TFormulaSeparators separators_;
  TTokenizerErrorEvent on_error_;
};

}  // namespace workbook
