/*
 * Splits formula text into tokens: Tokenize upper-cases it outside quotes, then walks pos_ and
 * hands each character to a scanner that appends tokens and advances pos_, or reports an error and
 * stops. Later characters retype earlier tokens: "(" turns a name into a function, "!" turns a
 * reference, area or name into a sheet name, and a reference after a sheet name becomes 3-D or
 * external. Scanning ends at the first failure, leaving the tokens read so far.
 */
#include "workbook/formulas/formula_tokenizer.h"

#include "platform/rtl/case_mapping.h"
#include "workbook/common/cell_errors.h"

namespace workbook {
namespace {

bool IsDigit(char16_t ch) {
  return ch >= u'0' && ch <= u'9';
}
bool IsLetter(char16_t ch) {
  return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}
char16_t AsciiUpper(char16_t ch) {
  // Subtracting 32 maps an ASCII lower-case letter to its upper case: 'b' (0x62) gives 'B' (0x42);
  // all other characters pass unchanged.
  return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch;
}

// Upper-cases everything outside quotes. A double quote opens a string that only a double quote
// closes, an apostrophe a quoted name that only an apostrophe closes: the apostrophe of "it's"
// stays inside its string.
std::u16string PrepareText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  char16_t quote = 0;
  size_t run = 0;  // start of the current unquoted run
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    // An opening quote flushes the unquoted run, upper-cased, and then the quoted characters are
    // copied unchanged.
    if (quote == 0 && (ch == u'"' || ch == u'\'')) {
      out += rtl::WideUpperCase(text.substr(run, i - run));
      out += ch;
      quote = ch;
    } else if (quote != 0) {
      out += ch;
      // A doubled quote closes and at once reopens, so "say ""hi""" is copied unchanged.
      if (ch == quote) {
        quote = 0;
        run = i + 1;
      }
    }
  }
  // A run after an unclosed quote is already copied unchanged above, so only a run outside quotes
  // is appended here.
  if (quote == 0 && run < text.size()) out += rtl::WideUpperCase(text.substr(run));
  return out;
}

bool EndsNumber(char16_t ch) {
  // Characters that may follow a number; the list separator is tested separately because it can be
  // changed.
  return std::u16string_view(u" %)*+-/<=>^&").find(ch) != std::u16string_view::npos;
}

}  // namespace

void TXLSTokenizer::Clear() {
  tokens_.clear();
  failed_ = false;
}

void TXLSTokenizer::Add(TXLSTokenKind kind, std::u16string text) {
  tokens_.push_back({std::move(text), kind});
}

void TXLSTokenizer::Report(uint8_t code, std::u16string text) {
  if (on_error_) on_error_(code, text);
  failed_ = true;
}

bool TXLSTokenizer::EndsName(char16_t ch) const {
  // The list separator comes first because it appears in no fixed set; other non-ASCII characters,
  // such as 'Ö', continue a name.
  if (ch == separators_.list) return true;
  if (ch < 0x20 || ch > 0x7F) return false;
  return std::u16string_view(u" \"'!#%&()*+-/<=>?[\\]^{}").find(ch) != std::u16string_view::npos;
}

void TXLSTokenizer::Tokenize(std::u16string_view text) {
  Clear();
  original_ = text;
  // Scanners read the upper-cased text_; original_ is kept only for the missing-quote message.
  text_ = PrepareText(text);
  pos_ = 0;
  // Each branch either advances pos_ or sets failed_, which is what ends this loop.
  while (pos_ < text_.size() && !failed_) {
    const char16_t ch = text_[pos_];
    const char16_t next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : 0;
    switch (ch) {
      case u' ':
        Add(ttSpace, u" ");
        ++pos_;
        break;
      case u'+':
      case u'-':
      case u'*':
      case u'/':
      case u'%':
      case u'&':
      case u'^':
      case u'=': {
        static constexpr std::u16string_view kOperators = u"+-*/%&^=";
        // kKinds follows the order of kOperators: '%' is at 4 and gives ttPercent.
        static constexpr TXLSTokenKind kKinds[] = {ttAdd,     ttSub,    ttMul,   ttDiv,
                                                   ttPercent, ttConcat, ttPower, ttEQ};
        Add(kKinds[kOperators.find(ch)], std::u16string(1, ch));
        ++pos_;
        break;
      }
      case u'<':
        if (next == u'=' || next == u'>') {
          Add(next == u'=' ? ttLE : ttNE, text_.substr(pos_, 2));
          pos_ += 2;
        } else {
          Add(ttLT, u"<");
          ++pos_;
        }
        break;
      case u'>':
        if (next == u'=') {
          Add(ttGE, u">=");
          pos_ += 2;
        } else {
          Add(ttGT, u">");
          ++pos_;
        }
        break;
      case u'(':
        // "SUM(" yields one ttFunc token "SUM" and no parenthesis token; its ")" still arrives as
        // ttParenR.
        if (LastKind() == ttName) {
          SetLastKind(ttFunc);
        } else {
          Add(ttParenL, u"(");
        }
        ++pos_;
        break;
      case u')':
        Add(ttParenR, u")");
        ++pos_;
        break;
      case u'"':
        ScanString();
        break;
      case u'\'':
        ScanQuoted();
        break;
      case u'[':
        ScanFileName();
        break;
      case u'!':
        ScanSheetMark();
        break;
      case u'#':
        ScanErrorConstant();
        break;
      case u'{':
      case u'}':
        // Array constants are not tokenized: either brace only sets the failure flag.
        Fail();
        break;
      default:
        // Anything that starts no other token, such as a non-ASCII letter, begins a name.
        if (IsDigit(ch)) {
          ScanNumber();
        } else if (ch == u'$' || ch == u'_' || IsLetter(ch)) {
          ScanReferenceOrName();
        } else if (ch == separators_.list) {
          Add(ttListSep, std::u16string(1, ch));
          ++pos_;
        } else {
          ScanName();
        }
        break;
    }
  }
}

void TXLSTokenizer::ScanNumber() {
  const size_t start = pos_;
  bool decimal = false;
  while (pos_ < text_.size()) {
    const char16_t ch = text_[pos_];
    if (IsDigit(ch)) {
      ++pos_;
    } else if (ch == separators_.decimal && !decimal) {
      decimal = true;
      ++pos_;
    } else if (EndsNumber(ch) || ch == separators_.list) {
      break;
    } else if (ch == u'E' && ScanExponent()) {
      // The decoder writes very large and very small numbers in this form, as every
      // spreadsheet reads them: "1E-6", "1.5E+300".
      if (pos_ < text_.size() && !EndsNumber(text_[pos_]) && text_[pos_] != separators_.list) {
        Report(kErrIllegalNumber, u"");
        return;
      }
      break;
    } else {
      // A letter inside a number, or an "E" without digits such as "2E" or "1E+", is an illegal
      // number.
      Report(kErrIllegalNumber, u"");
      return;
    }
  }
  // The token keeps the number as typed, decimal separator included: with a decimal comma,
  // "1,5E-7" is one token.
  Add(ttNumber, text_.substr(start, pos_ - start));
}

bool TXLSTokenizer::ScanExponent() {
  size_t at = pos_ + 1;
  // One optional sign, then at least one digit; pos_ moves only on success, so a failed exponent
  // leaves it on the "E".
  if (at < text_.size() && (text_[at] == u'+' || text_[at] == u'-')) ++at;
  const size_t digits = at;
  while (at < text_.size() && IsDigit(text_[at])) ++at;
  if (at == digits) return false;
  pos_ = at;
  return true;
}

void TXLSTokenizer::ScanErrorConstant() {
  // Matching is by prefix on the upper-cased text, so "#n/a" matches "#N/A"; index 0 is skipped.
  for (size_t value = 1; value < CellErrorTexts.size(); ++value) {
    const std::u16string_view error = CellErrorTexts[value];
    if (text_.compare(pos_, error.size(), error) == 0) {
      Add(ttError, std::u16string(error));
      pos_ += error.size();
      return;
    }
  }
  // Anything else after "#" is no value a cell can hold: refused rather than dropped, so that no
  // formula loses an operand unnoticed.
  size_t end = pos_ + 1;
  while (end < text_.size() && (text_[end] == u'!' || (text_[end] >= u'A' && text_[end] <= u'Z'))) ++end;
  // The reported text takes the "!" and capital letters after "#": "#FOO!+1" reports "#FOO!".
  Report(kErrUnknownErrorConstant, text_.substr(pos_, end - pos_));
}

size_t TXLSTokenizer::ScanQuotedText(size_t open, std::u16string& inner) const {
  const char16_t quote = text_[open];
  inner.clear();
  size_t at = open + 1;
  for (;;) {
    const size_t close = text_.find(quote, at);
    if (close == std::u16string::npos) {
      // Unclosed: inner keeps everything after the opening quote.
      inner.append(text_, at);
      return std::u16string::npos;
    }
    inner.append(text_, at, close - at);
    // Inside its quotes a doubled quote stands for the quote itself: "say ""hi""", 'O''Brien'.
    if (close + 1 < text_.size() && text_[close + 1] == quote) {
      inner += quote;
      at = close + 2;
    } else {
      // For 'O''Brien'!A1 this returns the position of "!", with inner holding O'Brien.
      return close + 1;
    }
  }
}

void TXLSTokenizer::ScanString() {
  std::u16string inner;
  const size_t after = ScanQuotedText(pos_, inner);
  if (after == std::u16string::npos) {
    // The message carries the whole formula as typed.
    Report(kErrMissingQuote, original_);
    return;
  }
  Add(ttString, std::move(inner));
  pos_ = after;
}

void TXLSTokenizer::ScanQuoted() {
  std::u16string inner;
  size_t after = ScanQuotedText(pos_, inner);
  // An unclosed quoted name is not reported here; it runs to the end of the text.
  if (after == std::u16string::npos) after = text_.size();
  // A drive form, with ':' and '\' as second and third characters and at least seven in all, marks
  // a workbook path; without "[", the whole text is a path for an external name that follows "!".
  if (inner.size() >= 7 && inner[1] == u':' && inner[2] == u'\\') {
    const size_t bracket = inner.find(u'[', 1);
    if (bracket == std::u16string::npos) {
      Add(ttPath, std::move(inner));
      pos_ = after;
      return;
    }
    // 'C:\dir\[book.xls]Sheet 1': the folder, the file and the sheet are taken from the quoted
    // whole, so that the sheet may hold anything a quoted sheet name holds.
    const size_t close = inner.find(u']', bracket + 1);
    // A missing "]" or an empty file name "[]" is refused.
    if (close == std::u16string::npos || close == bracket + 1) {
      Report(kErrBadFilename, inner.substr(bracket));
      return;
    }
    const std::u16string sheet = inner.substr(close + 1);
    // 'C:\dir\[book.xls]Engine Room' gives the path "C:\dir\" with its trailing backslash, the
    // file "book.xls" and the name "Engine Room", which "!" then turns into ttSheetNameX.
    if (sheet.empty() || sheet.find_first_of(u"*/?[\\]") != std::u16string::npos) {
      Report(kErrIllegalCharInName, text_.substr(pos_, after - pos_));
      return;
    }
    Add(ttPath, inner.substr(0, bracket));
    Add(ttFile, inner.substr(bracket + 1, close - bracket - 1));
    Add(ttName, sheet);
    pos_ = after;
    return;
  }
  // A plain quoted sheet name may not hold any of these characters; a path without a drive letter
  // lands here and is refused for its backslash.
  if (inner.find_first_of(u"*/?[\\]") != std::u16string::npos) {
    Report(kErrIllegalCharInName, text_.substr(pos_, after - pos_));
    return;
  }
  Add(ttName, std::move(inner));
  pos_ = after;
}

void TXLSTokenizer::ScanFileName() {
  const size_t close = text_.find(u']', pos_ + 1);
  if (close == std::u16string::npos || close == pos_ + 1) {
    // Unclosed, the message holds the whole text; empty, it holds "[]".
    Report(kErrBadFilename, close == std::u16string::npos ? text_ : text_.substr(pos_, close - pos_ + 1));
    return;
  }
  Add(ttFile, text_.substr(pos_ + 1, close - pos_ - 1));
  pos_ = close + 1;
}

void TXLSTokenizer::ScanSheetMark() {
  const TXLSTokenKind last = LastKind();
  // "SHEET1" scans as a name and a cell-like sheet such as "AB1" as a reference; both are retyped,
  // external when a file token precedes them.
  if (last == ttRef || last == ttArea || last == ttName) {
    SetLastKind(SecondLastKind() == ttFile ? ttSheetNameX : ttSheetName);
  } else if (last != ttPath) {
    Report(kErrInvalid3dName, u"");
    return;
  }
  ++pos_;
}

size_t TXLSTokenizer::ReferenceLength(size_t position) const {
  const size_t n = text_.size();
  size_t i = position;
  if (i < n && text_[i] == u'$') ++i;
  // At least two characters must remain from the column letter.
  if (i + 1 >= n || !IsLetter(text_[i])) return 0;
  const char16_t first = AsciiUpper(text_[i++]);
  if (first >= u'A' && first <= u'I' && IsLetter(text_[i])) {
    if (first == u'I' && AsciiUpper(text_[i]) >= u'W') return 0;  // columns end at IV
    ++i;
  }
  if (i < n && text_[i] == u'$') ++i;
  const size_t digits = i;
  uint32_t value = 0;
  while (i < n && IsDigit(text_[i])) {
    // Once the row passes 65536 it stops growing, so long digit runs cannot overflow; they are
    // still consumed and then refused.
    if (value <= 65536) value = value * 10 + static_cast<uint32_t>(text_[i] - u'0');
    ++i;
  }
  if (i == digits || value < 1 || value > 65536 || i - position < 2) return 0;
  return i - position;
}

void TXLSTokenizer::ScanReferenceOrName() {
  const size_t length = ReferenceLength(pos_);
  if (length == 0) {
    // A "$" that starts no reference is refused; anything else, such as "FEEDRATE", is a name.
    if (text_[pos_] == u'$') {
      Report(kErrInvalidName, u"");
    } else {
      ScanName();
    }
    return;
  }
  size_t end = pos_ + length;
  TXLSTokenKind kind = ttRef;
  // "A1:B2" becomes one area only when a full reference follows the colon.
  if (end + 2 <= text_.size() && text_[end] == u':') {
    if (const size_t second = ReferenceLength(end + 1); second != 0) {
      end += 1 + second;
      kind = ttArea;
    }
  }
  // After "SHEET1!" the reference becomes ttRef3d or ttArea3d; after an external sheet name it
  // becomes ttRefX or ttAreaX.
  if (LastKind() == ttSheetName) {
    kind = kind == ttRef ? ttRef3d : ttArea3d;
  } else if (LastKind() == ttSheetNameX) {
    kind = kind == ttRef ? ttRefX : ttAreaX;
  }
  Add(kind, text_.substr(pos_, end - pos_));
  pos_ = end;
}

void TXLSTokenizer::ScanName() {
  size_t end = pos_;
  while (end < text_.size() && !EndsName(text_[end])) ++end;
  if (end == pos_) {
    // "?", "\" or "]": a character that ends names and starts no token.
    Fail();
    return;
  }
  // A name straight after a path token is an external name.
  Add(LastKind() == ttPath ? ttNameX : ttName, text_.substr(pos_, end - pos_));
  pos_ = end;
}

}  // namespace workbook
