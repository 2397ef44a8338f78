/*
 * Parses a number-format string into up to four sections and tokenises each one for TExcelMask.
 * Parse splits the text at semicolons outside double quotes and gives each non-empty part to a
 * SectionScanner. The scanner walks the characters once, appending tokens and setting the
 * section's flags, decimals, commas, grouping, colour and point position. Date and time letters
 * are classified against the tokens already read, so a later token can rewrite an earlier one.
 * Finish runs last to place the number-start token.
 */
#include "workbook/formats/excel_mask.h"

#include <algorithm>
#include <cctype>

#include "platform/rtl/exception.h"

namespace workbook {
namespace {

using namespace mask;

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool StartsWith(std::string_view s, size_t at, std::string_view prefix) {
  return s.substr(at, prefix.size()) == prefix;
}

// The kinds from kYear2 to kAP, so the elapsed-time and AM/PM kinds count as date or time too.
bool IsDateTime(uint8_t kind) {
  return kind >= kYear2 && kind <= kAP;
}
bool IsHour(uint8_t kind) {
  return kind == kHour || kind == kHour2;
}

class SectionScanner {
 public:
  SectionScanner(std::string_view text, TMaskSection& section) : s_(text), section_(section) {}

  void Run() {
    // Set at the first '.'; from then on '#' and '0' count as decimals and a comma can no longer
    // mark grouping.
    bool after_point = false;
    size_t at = 0;
    while (at < s_.size()) {
      const char c = s_[at];
      const char l = Lower(c);
      if (c == '"') {
        // A quote with no closing quote takes the rest of the section as quoted text.
        const size_t end = s_.find('"', at + 1);
        const size_t stop = end == std::string_view::npos ? s_.size() : end;
        Add(kQuoted, std::string(s_.substr(at + 1, stop - at - 1)));
        at = stop == s_.size() ? stop : stop + 1;
      } else if (c == '#' || c == '0') {
        if (after_point) ++section_.decimals;
        NoteGrouping(after_point);
        // Runs after NoteGrouping, so only commas after the last digit placeholder survive:
        // "#,##0,," ends with commas 2.
        section_.commas = 0;
        Add(c == '#' ? kHash : kZero);
        ++at;
      } else if (c == '?') {
        NoteGrouping(after_point);
        section_.commas = 0;
        Add(kQuestion);
        ++at;
      } else if (c == '@') {
        // Assigns rather than ORs, so every flag set before the '@' is dropped, the zero-section
        // flag from Parse included.
        section_.flags = 0x01;
        Add(kText);
        ++at;
      } else if (l == 'e' && at + 1 < s_.size() && (s_[at + 1] == '+' || s_[at + 1] == '-')) {
        section_.flags |= 0x10;
        // The exponent text keeps the letter case as written, e.g. "e-".
        Add(kText, std::string(s_.substr(at, 2)));
        at += 2;
      } else if (c == ',') {
        section_.flags |= 0x02;
        ++section_.commas;
        ++at;
      } else if (c == '.') {
        section_.flags |= 0x04;
        section_.point_token = static_cast<int32_t>(section_.tokens.size());
        after_point = true;
        Add(kPoint);
        ++at;
      } else if (c == '%') {
        section_.flags |= 0x08;
        Add(kPercent);
        ++at;
      } else if (c == '[') {
        at = Bracket(at);
      } else if (StartsWith(s_, at, "AM/PM") || StartsWith(s_, at, "am/pm") || Lower(c) == 'a') {
        at = AmPm(at);
      } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
        // The run ignores letter case: "MMmm" is one run of four and gives kMonth4.
        size_t run = 1;
        while (at + run < s_.size() && Lower(s_[at + run]) == l) ++run;
        DateTime(l, run, at + run);
        at += run;
      } else if (c == '\\' && at + 1 < s_.size()) {
        Add(kLiteral, std::string(1, s_[at + 1]));
        at += 2;
      } else if (c == '_') {
        // Skips the underscore and the character after it without adding a token.
        at += 2;
      } else if (c == '*') {
        ++at;
      } else {
        Add(kLiteral, std::string(1, c));
        ++at;
      }
    }
    section_.commas = std::min(section_.commas, 4);
    // Finish must run after all tokens exist, because it inserts a token and shifts point_token.
    Finish();
  }

 private:
  void Add(uint8_t kind, std::string text = {}) {
    if (kind == kHash || kind == kQuestion || kind == kZero) placeholder_seen_ = true;
    section_.tokens.push_back({kind, std::move(text)});
  }

  // A comma between two digit placeholders of the integer part separates thousands; commas after
  // the last placeholder only scale.
  void NoteGrouping(bool after_point) {
    // For "#,##0" the first '#' sees no earlier placeholder; the second sees one and commas 1, so
    // grouping becomes true. The caller calls this before it resets commas.
    if (!after_point && placeholder_seen_ && section_.commas > 0) section_.grouping = true;
  }

  // The latest date or time token so far, or -1.
  int LatestDateTime() const {
    for (size_t i = section_.tokens.size(); i-- > 0;) {
      if (IsDateTime(section_.tokens[i].kind)) return static_cast<int>(i);
    }
    return -1;
  }

  // Without a closing ']' the '[' becomes a literal and scanning resumes right after it. Any other
  // bracket content adds no token, and scanning resumes after the ']'.
  size_t Bracket(size_t at) {
    const size_t end = s_.find(']', at);
    if (end == std::string_view::npos) {
      Add(kLiteral, "[");
      return at + 1;
    }
    std::string inside(s_.substr(at + 1, end - at - 1));
    std::string upper = inside;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kColors[] = {"BLACK", "CYAN",  "MAGENTA", "WHITE",
                                          "BLUE",  "GREEN", "RED",     "YELLOW"};
    if (upper == "H" || upper == "HH") {
      section_.flags |= 0x20;
      Add(kElapsedHours);
    } else if (upper == "M" || upper == "MM") {
      section_.flags |= 0x20;
      Add(kElapsedMinutes);
    } else if (upper == "S" || upper == "SS") {
      section_.flags |= 0x20;
      Add(kElapsedSeconds);
    } else if (std::find(std::begin(kColors), std::end(kColors), upper) != std::end(kColors)) {
      // Stored upper-cased: "[Red]" gives "RED".
      section_.color = upper;
    }
    return end + 1;
  }

  size_t AmPm(size_t at) {
    uint8_t kind;
    size_t length;
    if (StartsWith(s_, at, "AM/PM")) {
      kind = kAmPm, length = 5;
    } else if (StartsWith(s_, at, "am/pm")) {
      kind = kAmPmLower, length = 5;
    } else if (StartsWith(s_, at, "a/p")) {
      kind = kAP, length = 3;
    } else {
      Add(kLiteral, std::string(1, s_[at]));
      return at + 1;
    }
    // The nearest earlier hour token becomes its 12-hour kind: in "h:mm AM/PM" kHour becomes
    // kHour12. Only the first hour found going back is changed.
    for (size_t i = section_.tokens.size(); i-- > 0;) {
      uint8_t& prior = section_.tokens[i].kind;
      if (IsHour(prior)) {
        prior = prior == kHour ? kHour12 : kHour12x2;
        break;
      }
    }
    Add(kind);
    return at + length;
  }

  void DateTime(char letter, size_t run, size_t next) {
    section_.flags |= 0x20;
    const int latest = LatestDateTime();
    const uint8_t latest_kind = latest < 0 ? 0 : section_.tokens[static_cast<size_t>(latest)].kind;
    switch (letter) {
      case 'y':
        // Three letters count as four: "yyy" gives kYear4.
        Add(run <= 2 ? kYear2 : kYear4);
        break;
      case 'd':
        // "ddd" gives kDay3; runs longer than four count as four.
        Add(static_cast<uint8_t>(kDay + std::min<size_t>(run, 4) - 1));
        break;
      case 'h':
        Add(run == 1 ? kHour : kHour2);
        break;
      case 'm':
        // The latest date or time token decides, with literals like ':' ignored: "h:mm" gives
        // kMinute2. Otherwise it is a month, so "mmm" gives kMonth3, and runs longer than five
        // count as five.
        if (latest >= 0 && (latest_kind == kHour || latest_kind == kHour2 || latest_kind == kHour12 ||
                            latest_kind == kHour12x2)) {
          Add(run == 1 ? kMinute : kMinute2);
        } else {
          Add(static_cast<uint8_t>(kMonth + std::min<size_t>(run, 5) - 1));
        }
        break;
      case 's':
        // A month just before seconds is read as minutes: "mm:ss" first gives kMonth2, and this
        // rewrites it to kMinute2. Only one- and two-letter months are rewritten.
        if (latest >= 0 && (latest_kind == kMonth || latest_kind == kMonth2)) {
          section_.tokens[static_cast<size_t>(latest)].kind = latest_kind == kMonth ? kMinute : kMinute2;
        }
        Add(run == 1 ? kSecond : kSecond2);
        break;
    }
    (void)next;
  }

  // A number-start token before the first digit placeholder or point; a number that does not
  // start with the point is no date.
  void Finish() {
    auto& tokens = section_.tokens;
    const auto first = std::find_if(tokens.begin(), tokens.end(), [](const TMaskToken& t) {
      return t.kind == kHash || t.kind == kQuestion || t.kind == kZero || t.kind == kPoint;
    });
    // Without a digit placeholder or point, nothing is inserted and the flags stay as they are.
    if (first == tokens.end()) return;
    // "d/m 0" loses its date flag because a digit placeholder comes first; "ss.00" keeps it
    // because the point comes first.
    if (first->kind != kPoint) section_.flags &= static_cast<uint8_t>(~0x20);
    const auto position = first - tokens.begin();
    tokens.insert(first, TMaskToken{kNumberStart, {}});
    // For "0.00" point_token is 1; the number start goes in at 0, so point_token becomes 2.
    if (section_.point_token >= position) ++section_.point_token;
  }

  std::string_view s_;
  TMaskSection& section_;
  bool placeholder_seen_ = false;
};

}  // namespace

void TExcelMask::Parse(std::string_view text) {
  if (text.size() >= 256) throw rtl::Exception("Format string more than 255 characthers");
  Clear();
  text_ = text;
  size_t slot = 0;
  size_t start = 0;
  bool quoted = false;
  // at runs up to text.size() inclusive, so the last part is closed without a trailing ';'. Once
  // four slots are taken, the rest of the text is not read.
  for (size_t at = 0; at <= text.size() && slot < 4; ++at) {
    // A ';' between double quotes does not split.
    if (at < text.size() && text[at] == '"') quoted = !quoted;
    if (at < text.size() && (quoted || text[at] != ';')) continue;
    const std::string_view part = text.substr(start, at - start);
    // An empty part, like the third of "0;-0;;@", leaves its slot null but still uses it, so "@"
    // lands in slot 3.
    if (!part.empty()) {
      auto section = std::make_unique<TMaskSection>();
      // Set before scanning because the scanner ORs flags in, except for '@'.
      if (slot == 2) section->flags = 0x40;
      SectionScanner(part, *section).Run();
      sections_[slot] = std::move(section);
    }
    ++slot;
    start = at + 1;
  }
}

void TExcelMask::Clear() {
  for (auto& section : sections_) section.reset();
  text_.clear();
}

}  // namespace workbook
