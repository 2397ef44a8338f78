/*
 * Implements query parameters and their lists. A TParam keeps a field type, a Variant value and a
 * bound flag. TParams holds them in creation order and finds them by name, letter case aside.
 * ScanParamNames walks the SQL text for markers, and ParseSQL uses its names to create any
 * parameters not yet present.
 */
#include "platform/data/params.h"

#include "platform/data/database_error.h"
#include "platform/data/field.h"
#include "platform/data/field_names.h"
#include "platform/rtl/sql_token_break.h"

namespace data {

namespace {

// Maps a Variant's kind to a field type. Unsigned kinds widen a step: Word goes to Integer and
// LongWord to Largeint, so their values fit. Any kind not listed gives ftUnknown.
TFieldType FieldTypeOfVariant(const rtl::Variant& value) {
  switch (value.VarType()) {
    case rtl::varSmallint:
    case rtl::varShortInt:
    case rtl::varByte:
      return ftSmallint;
    case rtl::varInteger:
    case rtl::varWord:
      return ftInteger;
    case rtl::varLongWord:
    case rtl::varInt64:
      return ftLargeint;
    case rtl::varSingle:
    case rtl::varDouble:
      return ftFloat;
    case rtl::varCurrency:
      return ftCurrency;
    case rtl::varDate:
      return ftDateTime;
    case rtl::varBoolean:
      return ftBoolean;
    case rtl::varString:
      return ftString;
    case rtl::varOleStr:
      return ftWideString;
    default:
      return ftUnknown;
  }
}

// Characters that end a parameter name: those that always end a word for the SQL lexer, and the
// dot, the signs and the command end, which it splits on where they stand.
bool EndsName(char c) {
  // Spaces and every control character end a name.
  if (static_cast<unsigned char>(c) <= ' ') return true;
  if (rtl::IsSqlTokenBreak(c)) return true;
  return c == '.' || c == '+' || c == '-' || c == ';';
}

char ClosingQuote(char opening) {
  // Only "[" has its own closing character; a quote or backtick closes with itself.
  return opening == '[' ? ']' : opening;
}

// The end of a quoted run that opens at text[start] (just past its closing quote, or the end of
// the text); the quoted content, with doubled closing quotes undoubled, goes to content.
size_t SkipQuoted(std::string_view text, size_t start, std::string* content) {
  // With "'it''s'", the content is "it's" and the result is just past the last quote. An unclosed
  // run ends at the end of the text.
  const char closing = ClosingQuote(text[start]);
  size_t i = start + 1;
  while (i < text.size()) {
    if (text[i] == closing) {
      if (i + 1 < text.size() && text[i + 1] == closing) {
        if (content) content->push_back(closing);
        i += 2;
        continue;
      }
      return i + 1;
    }
    if (content) content->push_back(text[i]);
    ++i;
  }
  return i;
}

}  // namespace

void TParam::SetValue(const rtl::Variant& value) {
  // The type is inferred only while unknown. Later values keep the first inferred type, even when
  // their kind differs.
  if (data_type_ == ftUnknown) data_type_ = FieldTypeOfVariant(value);
  value_ = value;
  bound_ = true;
}

void TParam::Clear() {
  value_ = rtl::Variant::Null();
  bound_ = false;
}

void TParam::Assign(TFieldType data_type, rtl::Variant value) {
  data_type_ = data_type;
  value_ = std::move(value);
  bound_ = true;
}

void TParam::AssignField(const TField& field) {
  data_type_ = field.DataType();
  // A BLOB's bytes pass as a string Variant. Any other non-null field gives its own Variant.
  value_ = field.IsNull() ? rtl::Variant::Null()
                          : (field.IsBlob() ? rtl::Variant(field.AsString()) : field.AsVariant());
  bound_ = true;
}

void TParam::Assign(const TParam& source) {
  name_ = source.name_;
  data_type_ = source.data_type_;
  value_ = source.value_;
  bound_ = source.bound_;
}

TParam& TParams::CreateParam(TFieldType data_type, std::string name) {
  items_.push_back(std::make_unique<TParam>(std::move(name), data_type));
  return *items_.back();
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    if (SameFieldName(item->Name(), name)) return item.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  // Unlike the field and index errors, this message names no data set.
  if (param == nullptr) DatabaseErrorFmt("Parameter '%s' not found", {name});
  return *param;
}

void TParams::Assign(const TParams& source) {
  // Without this guard, Clear would destroy the source's items before they are copied.
  if (&source == this) return;
  Clear();
  // CreateParam makes a placeholder, and Assign then copies the name, type, value and bound flag.
  for (const auto& item : source.items_) CreateParam(ftUnknown, {}).Assign(*item);
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& item : source.items_) {
    TParam* param = FindParam(item->Name());
    if (param == nullptr) continue;
    // The target keeps its own spelling of the name, since names match letter case aside.
    const std::string name = param->Name();
    param->Assign(*item);
    param->SetName(name);
  }
}

std::string TParams::ParseSQL(std::string_view sql, bool do_create) {
  if (do_create) {
    for (const std::string& name : ScanParamNames(sql)) {
      // Existing parameters, with their types and values, are kept. Only new names get a
      // parameter, and the text comes back unchanged.
      if (FindParam(name) == nullptr) CreateParam(ftUnknown, name);
    }
  }
  return std::string(sql);
}

std::vector<std::string> ScanParamNames(std::string_view sql) {
  std::vector<std::string> names;
  // Every parameter marker starts with a colon: a text without one has none.
  if (sql.find(':') == std::string_view::npos) return names;
  // Duplicates are dropped letter case aside, and the first spelling stays. For ":Id ... :ID" the
  // result is the single name "Id".
  const auto add = [&names](std::string name) {
    for (const std::string& known : names) {
      if (SameFieldName(known, name)) return;
    }
    names.push_back(std::move(name));
  };
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    // A quoted run is skipped whole, so a colon inside it makes no parameter.
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      i = SkipQuoted(sql, i, nullptr);
      continue;
    }
    if (c != ':') {
      ++i;
      continue;
    }
    // A quoted name may hold characters that would otherwise end it. An empty one, as in ":''",
    // adds nothing.
    if (i + 1 < sql.size() && (sql[i + 1] == '\'' || sql[i + 1] == '"' || sql[i + 1] == '[')) {
      std::string name;
      i = SkipQuoted(sql, i + 1, &name);
      if (!name.empty()) add(std::move(name));
      continue;
    }
    size_t end = i + 1;
    while (end < sql.size() && !EndsName(sql[end])) ++end;
    if (end > i + 1) add(std::string(sql.substr(i + 1, end - i - 1)));
    // Scanning resumes at the character that ended the name, so a quote or colon there is handled
    // on the next round.
    i = end;
  }
  return names;
}

}  // namespace data
