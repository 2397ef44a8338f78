#include "platform/rtl/format_settings.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace rtl {
namespace {

// The locale name the environment selects for one category, by the POSIX rule.
std::string EnvironmentLocaleName(const char* category_variable) {
  for (const char* name : {"LC_ALL", category_variable, "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

bool IsCLocale(const std::string& name) {
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Holds a locale_t for one category (with the matching character set) and frees it.
class LocaleHandle {
 public:
  LocaleHandle(int category_mask, const std::string& name)
      : handle_(newlocale(category_mask | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0))) {}
  ~LocaleHandle() {
    if (handle_ != static_cast<locale_t>(0)) freelocale(handle_);
  }
  LocaleHandle(const LocaleHandle&) = delete;
  LocaleHandle& operator=(const LocaleHandle&) = delete;

  bool Valid() const { return handle_ != static_cast<locale_t>(0); }

  // The item as UTF-8; the locale's own character set is converted when it is another one.
  std::string Item(nl_item item) const {
    std::string text = nl_langinfo_l(item, handle_);
    std::string codeset = nl_langinfo_l(CODESET, handle_);
    if (codeset == "UTF-8" || codeset == "utf8") return text;
    return ToUtf8(text, codeset);
  }

 private:
  static std::string ToUtf8(const std::string& text, const std::string& codeset) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) return text;
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string input = text;
    std::string output(input.size() * 4 + 4, '\0');
    char* in = input.data();
    size_t in_left = input.size();
    char* out = output.data();
    size_t out_left = output.size();
    size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return std::string();
    output.resize(output.size() - out_left);
    return output;
  }

  locale_t handle_;
};

// Turns a strftime pattern into FormatDateTime letters. The first separator found after a
// date field becomes '/' (and is reported in date_separator), the first one after a time field
// becomes ':', so that changing the separators at run time changes the output.
struct ConvertedPattern {
  std::string format;
  std::string date_separator;
  std::string time_separator;
};

ConvertedPattern ConvertStrftime(std::string_view pattern, const std::string& time_ampm_pattern) {
  ConvertedPattern result;
  enum { None, DateField, TimeField } last = None;
  std::string literal;

  auto flush_literal = [&]() {
    if (literal.empty()) return;
    if (last == DateField && result.date_separator.empty() && literal != " ") {
      result.date_separator = literal;
      result.format += "/";
    } else if (last == TimeField && result.time_separator.empty() && literal != " ") {
      result.time_separator = literal;
      result.format += ":";
    } else if (literal == result.date_separator && last == DateField) {
      result.format += "/";
    } else if (literal == result.time_separator && last == TimeField) {
      result.format += ":";
    } else {
      bool needs_quotes = false;
      for (unsigned char c : literal) {
        needs_quotes = needs_quotes || std::strchr("/:\"'", c) != nullptr || (c < 0x80 && std::isalpha(c));
      }
      if (!needs_quotes) {
        result.format += literal;
      } else {
        char quote = literal.find('"') == std::string::npos ? '"' : '\'';
        result.format += quote + literal + quote;
      }
    }
    literal.clear();
  };
  auto field = [&](const char* letters, bool is_date) {
    flush_literal();
    result.format += letters;
    last = is_date ? DateField : TimeField;
  };

  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      literal.push_back(pattern[i]);
      continue;
    }
    char c = pattern[++i];
    // glibc flags and widths: %-d, %_m, %0e, %Ey ...
    while ((c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || c == 'E' || c == 'O') &&
           i + 1 < pattern.size()) {
      c = pattern[++i];
    }
    switch (c) {
      case 'd':
        field("dd", true);
        break;
      case 'e':
        field("d", true);
        break;
      case 'm':
        field("mm", true);
        break;
      case 'y':
        field("yy", true);
        break;
      case 'Y':
      case 'C':
      case 'G':
        field("yyyy", true);
        break;
      case 'b':
      case 'h':
        field("mmm", true);
        break;
      case 'B':
        field("mmmm", true);
        break;
      case 'a':
        field("ddd", true);
        break;
      case 'A':
        field("dddd", true);
        break;
      case 'D':
        field("mm/dd/yy", true);
        break;
      case 'F':
        field("yyyy-mm-dd", true);
        break;
      case 'H':
        field("hh", false);
        break;
      case 'k':
        field("h", false);
        break;
      case 'I':
        field("hh", false);
        break;
      case 'l':
        field("h", false);
        break;
      case 'M':
        field("nn", false);
        break;
      case 'S':
        field("ss", false);
        break;
      case 'p':
      case 'P':
        field("AMPM", false);
        break;
      case 'T':
        field("hh:nn:ss", false);
        break;
      case 'R':
        field("hh:nn", false);
        break;
      case 'r': {
        ConvertedPattern inner = ConvertStrftime(time_ampm_pattern, "");
        field(inner.format.c_str(), false);
        break;
      }
      case 'n':
      case 't':
        literal.push_back(' ');
        break;
      case '%':
        literal.push_back('%');
        break;
      default:
        break;  // time zone and other fields have no FormatDateTime letter
    }
  }
  flush_literal();
  // Fields without a letter (a time zone) can leave blanks at the end.
  while (!result.format.empty() && result.format.back() == ' ') result.format.pop_back();
  return result;
}

// The short time format: the long one without its seconds.
std::string WithoutSeconds(const std::string& long_time) {
  size_t pos = long_time.find("ss");
  if (pos == std::string::npos) return long_time;
  size_t start = pos;
  if (start > 0 && long_time[start - 1] == ':') --start;
  return long_time.substr(0, start) + long_time.substr(pos + 2);
}

std::string LongDateFromShort(const std::string& short_date) {
  size_t d = short_date.find('d'), m = short_date.find('m'), y = short_date.find('y');
  if (d == std::string::npos || m == std::string::npos || y == std::string::npos)
    return "dddd, " + short_date;
  if (y < m && m < d) return "dddd, yyyy mmmm d";
  if (m < d) return "dddd, mmmm d, yyyy";
  return "dddd, d mmmm yyyy";
}

void ReadNumeric(FormatSettings& fs, const std::string& name) {
  LocaleHandle locale(LC_NUMERIC_MASK, name);
  if (!locale.Valid()) return;
  std::string decimal = locale.Item(RADIXCHAR);
  if (!decimal.empty()) fs.DecimalSeparator = decimal;
  fs.ThousandSeparator = locale.Item(THOUSEP);
  if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator.clear();
}

void ReadTime(FormatSettings& fs, const std::string& name) {
  LocaleHandle locale(LC_TIME_MASK, name);
  if (!locale.Valid()) return;
  for (int i = 0; i < 12; ++i) {
    std::string short_name = locale.Item(static_cast<nl_item>(ABMON_1 + i));
    std::string long_name = locale.Item(static_cast<nl_item>(MON_1 + i));
    if (!short_name.empty()) fs.ShortMonthNames[i] = short_name;
    if (!long_name.empty()) fs.LongMonthNames[i] = long_name;
  }
  for (int i = 0; i < 7; ++i) {
    std::string short_name = locale.Item(static_cast<nl_item>(ABDAY_1 + i));
    std::string long_name = locale.Item(static_cast<nl_item>(DAY_1 + i));
    if (!short_name.empty()) fs.ShortDayNames[i] = short_name;
    if (!long_name.empty()) fs.LongDayNames[i] = long_name;
  }
  fs.TimeAMString = locale.Item(AM_STR);
  fs.TimePMString = locale.Item(PM_STR);

  ConvertedPattern date = ConvertStrftime(locale.Item(D_FMT), locale.Item(T_FMT_AMPM));
  if (date.format.find('d') != std::string::npos && date.format.find('m') != std::string::npos) {
    fs.ShortDateFormat = date.format;
    if (!date.date_separator.empty()) fs.DateSeparator = date.date_separator;
    fs.LongDateFormat = LongDateFromShort(date.format);
  }
  ConvertedPattern time = ConvertStrftime(locale.Item(T_FMT), locale.Item(T_FMT_AMPM));
  if (time.format.find('h') != std::string::npos) {
    fs.LongTimeFormat = time.format;
    fs.ShortTimeFormat = WithoutSeconds(time.format);
    if (!time.time_separator.empty()) fs.TimeSeparator = time.time_separator;
  }
}

}  // namespace

FormatSettings FormatSettings::FromLocale(const std::string& locale_name) {
  FormatSettings fs;
  std::string numeric = locale_name.empty() ? EnvironmentLocaleName("LC_NUMERIC") : locale_name;
  std::string time = locale_name.empty() ? EnvironmentLocaleName("LC_TIME") : locale_name;
  // The C locale keeps the fixed settings: its own date pattern has a two-digit year and it
  // has no thousand separator, neither of which suits a program's default.
  if (!IsCLocale(numeric)) ReadNumeric(fs, numeric);
  if (!IsCLocale(time)) ReadTime(fs, time);
  return fs;
}

namespace {

using SharedSettings = std::shared_ptr<const FormatSettings>;

std::atomic<SharedSettings>& CurrentSettings() {
  static std::atomic<SharedSettings> current{
      std::make_shared<const FormatSettings>(FormatSettings::FromLocale(""))};
  return current;
}

// Counts the settings put in place, so a thread sees a change without loading the shared settings
// (which takes their lock) for every date it formats.
std::atomic<uint64_t>& SettingsVersion() {
  static std::atomic<uint64_t> version{0};
  return version;
}

// Called with ChangeMutex held: the settings go in place before their version is counted, so a
// reader that sees the new version finds the new settings.
void Publish(SharedSettings settings) {
  CurrentSettings().store(std::move(settings), std::memory_order_release);
  SettingsVersion().fetch_add(1, std::memory_order_acq_rel);
}

// Serialises read-copy-change-publish, so two changers never drop each other's change.
std::mutex& ChangeMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

namespace {

// Each thread keeps the settings it last read and reads them afresh once their version moved.
const SharedSettings& SeenSettings() {
  struct Seen {
    uint64_t version = ~uint64_t{0};
    SharedSettings settings;
  };
  thread_local Seen seen;
  const uint64_t version = SettingsVersion().load(std::memory_order_acquire);
  if (version != seen.version) {
    seen.settings = CurrentSettings().load(std::memory_order_acquire);
    seen.version = version;
  }
  return seen.settings;
}

}  // namespace

FormatSettingsSnapshot DefaultFormatSettings() {
  return FormatSettingsSnapshot(SeenSettings());
}

const FormatSettings& ThreadFormatSettings() {
  return *SeenSettings();
}

const std::shared_ptr<const FormatSettings>& ThreadSharedFormatSettings() {
  return SeenSettings();
}

void SetDefaultFormatSettings(FormatSettings settings) {
  auto published = std::make_shared<const FormatSettings>(std::move(settings));
  std::lock_guard guard(ChangeMutex());
  Publish(std::move(published));
}

void SetDefaultFormatSettings(const FormatSettingsSnapshot& snapshot) {
  std::lock_guard guard(ChangeMutex());
  Publish(snapshot.settings_);
}

void ChangeDefaultFormatSettings(const std::function<void(FormatSettings&)>& change) {
  std::lock_guard guard(ChangeMutex());
  FormatSettings copy = *CurrentSettings().load(std::memory_order_acquire);
  change(copy);
  Publish(std::make_shared<const FormatSettings>(std::move(copy)));
}

}  // namespace rtl
