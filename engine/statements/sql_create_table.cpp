/*
 * Turns a CREATE TABLE statement into a new table. The constructor parses at once: an optional IF
 * NOT EXISTS, the table reference, then a parenthesised list whose elements become TSQLFieldDef
 * objects (columns) or TQVXIndexClause entries (PRIMARY, UNIQUE and INDEX clauses). Each parse
 * helper leaves the command's current token on the first token after what it read, so the caller's
 * next test sees the following "," or ")". At execution, PrepareTable builds the table component
 * and copies into it only the column settings marked as given. ApplyIndexClauses then adds the
 * indexes, and the component creates the table.
 */
#include "engine/statements/sql_create_table.h"

#include <limits>
#include <utility>

#include "engine/components/advanced_definitions.h"
#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/compress/compression.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/expressions/expression.h"
#include "platform/rtl/number_conversion.h"

namespace qvx {

namespace {

// The three placeholders take the offending token's text, line and column when passed to
// RaiseAtToken.
constexpr std::string_view kListSymbolExpected =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr std::string_view kIndexKeywordExpected =
    "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr std::string_view kIntegerExpected = "Integer expected, but '%s' found at line %d, column %d";

// The text between double quotes. Built by appends: g++ 12 misreads the concatenation's copies
// as overlapping (-Wrestrict).
std::string Quoted(const std::string& text) {
  std::string quoted;
  // Two extra bytes are reserved for the surrounding quotes, so the appends below need a single
  // allocation.
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

// Reserved words count as names here, so a column may be named like a keyword; this is why the
// callers test for PRIMARY, UNIQUE and INDEX only after this check passes.
bool IsPlainName(const TToken& token) {
  return token.Kind == tktString || token.Kind == tktQuotedString || token.Kind == tktBracketedString ||
         token.Kind == tktReservedWord;
}

// The counter type that a type name chooses among the options of AUTOINC; qftNone for none.
TQVXFieldType AutoincTypeFor(const std::string& name) {
  struct TChoice {
    const char* name;
    TQVXFieldType type;
  };
  // The short names are tried first. For example, "SMALLINT" gives qftAutoIncSmallInt, while a
  // full type name is accepted only if it is itself an autoinc type.
  static constexpr TChoice kChoices[] = {
      {"SHORTINT", qftAutoIncShortInt}, {"SMALLINT", qftAutoIncSmallInt}, {"INTEGER", qftAutoInc},
      {"LARGEINT", qftAutoIncLargeInt}, {"BYTE", qftAutoIncByte},         {"WORD", qftAutoIncWord},
      {"CARDINAL", qftAutoIncCardinal},
  };
  for (const TChoice& choice : kChoices)
    if (TQVXSQLCommand::IsWord(TToken{tktReservedWord, kNoKeyword, name}, choice.name)) return choice.type;
  const TQVXFieldType named = TypeNameToFieldType(name);
  return IsAutoincFieldType(named) ? named : qftNone;
}

void AppendName(std::string& list, const std::string& name) {
  // The separator goes only between names: appending "A" and then "B" gives "A;B".
  if (!list.empty()) list += ';';
  list += name;
}

}  // namespace

// For example, a descending A followed by a case-insensitive B gives Fields "A;B", DescFields "A"
// and CaseInsFields "B".
TQVXIndexFieldLists IndexFieldLists(const std::vector<TQVXIndexField>& fields) {
  TQVXIndexFieldLists lists;
  for (const TQVXIndexField& field : fields) {
    AppendName(lists.Fields, field.Name);
    if (field.Descending) AppendName(lists.DescFields, field.Name);
    if (field.CaseInsensitive) AppendName(lists.CaseInsFields, field.Name);
  }
  return lists;
}

// ---- the table reference and the end ----

void TQVXDDLTableManipulation::ParseTableReference() {
  reference_ = ParseTableName();
  // The command's in-memory flag follows the reference, which TakeIntoFrom-style copies and
  // PrepareTable read later.
  SetInMemory(reference_.InMemory);
}

void TQVXDDLTableManipulation::CheckEnd() {
  // tktNone means the lexer has run out of tokens, so only a finished statement passes.
  if (Token().Kind != tktNone) RaiseAtToken(30246, "Unexpected token '%s' found at line %d, column %d");
}

// ---- column definitions ----

void TQVXDDLTableManipulation::ParseColumnDefinitions() {
  // The list is entered on "(". Each pass moves past "(" or ",", so an empty list "()" ends at the
  // first test.
  if (Token().Kind != tktLeftParenthesis) RaiseTokenExpected(30226, "(");
  while (NextToken()) {
    if (Token().Kind == tktRightParenthesis) break;
    if (!IsPlainName(Token())) RaiseAtToken(30227, kFieldNameExpected);
    // "PRIMARY (a)" and "PRIMARY KEY name (a)" are both accepted. Any token that is not "(" at
    // that point is taken as the index name.
    if (IsWord(Token(), "PRIMARY")) {
      TQVXIndexClause clause;
      clause.Primary = true;
      if (!NextToken()) RaiseUnexpectedEnd(30333);
      if (IsWord(Token(), "KEY") && !NextToken()) RaiseUnexpectedEnd(30333);
      if (Token().Kind != tktLeftParenthesis) {
        clause.Name = Token().Text;
        if (!NextToken()) RaiseUnexpectedEnd(30333);
      }
      ParseIndexColumns(clause);
      indexes_.push_back(std::move(clause));
    } else if (IsWord(Token(), "UNIQUE") || IsWord(Token(), "INDEX")) {
      TQVXIndexClause clause;
      if (IsWord(Token(), "UNIQUE")) {
        clause.Unique = true;
        // An end of text or a token that is not a reserved word raises 30267. A different reserved
        // word raises 30268.
        if (!NextToken() || Token().Kind != tktReservedWord) RaiseAtToken(30267, kIndexKeywordExpected);
        if (!IsWord(Token(), "INDEX")) RaiseAtToken(30268, kIndexKeywordExpected);
      }
      if (!NextToken()) RaiseUnexpectedEnd(30333);
      if (Token().Kind != tktLeftParenthesis) {
        if (!IsPlainName(Token()))
          RaiseAtToken(30269, "index name expected, but '%s' found at line %d, column %d");
        clause.Name = Token().Text;
        if (!NextToken()) RaiseUnexpectedEnd(30333);
      }
      ParseIndexColumns(clause);
      indexes_.push_back(std::move(clause));
    } else {
      ParseColumn();
    }
    // On the "," or ")" after the element.
    if (Token().Kind == tktRightParenthesis) break;
    if (Token().Kind != tktComma) RaiseAtToken(30229, kListSymbolExpected);
  }
  // This steps past the closing ")" so that CheckEnd tests whatever follows the list.
  NextToken();
}

// The current token must be "(". Each field name is followed by a loop that keeps advancing while
// TakeIndexFieldOption accepts the token as an option, setting Descending or CaseInsensitive. A
// field list such as "(a, b)" therefore gives two TQVXIndexField entries.
void TQVXDDLTableManipulation::ParseIndexColumns(TQVXIndexClause& clause) {
  if (Token().Kind != tktLeftParenthesis) RaiseTokenExpected(30226, "(");
  for (;;) {
    if (!NextToken()) RaiseUnexpectedEnd(30333);
    if (!IsPlainName(Token())) RaiseAtToken(30274, kFieldNameExpected);
    TQVXIndexField field{Token().Text};
    do {
      if (!NextToken()) RaiseUnexpectedEnd(30333);
    } while (TakeIndexFieldOption(field.Descending, field.CaseInsensitive));
    clause.Fields.push_back(std::move(field));
    if (Token().Kind == tktRightParenthesis) break;
    if (Token().Kind != tktComma) RaiseAtToken(30276, kListSymbolExpected);
  }
  // Past the ")": the element's "," or the list's ")".
  if (!NextToken()) RaiseUnexpectedEnd(30333);
}

// The current token is the option keyword, and the integer follows it. The current token stays on
// the integer, so callers must advance past it themselves.
int64_t TQVXDDLTableManipulation::ParseInteger() {
  if (!NextToken()) RaiseUnexpectedEnd(30290);
  if (Token().Kind != tktInt) RaiseAtToken(30292, kIntegerExpected);
  int64_t value = 0;
  // A token that lexes as an integer but does not fit in int64 raises 30291.
  if (!rtl::TryStrToInt64(Token().Text, value)) RaiseAtToken(30291, kIntegerExpected);
  return value;
}

// Moves past the current token and lets the option loop continue. The next token may be another
// option word (reserved words pass as names), a "," or a ")". An end of text returns quietly so
// the loop stops on tktNone.
void TQVXDDLTableManipulation::ExpectNameOrListEnd() {
  if (!NextToken()) return;
  if (!(IsPlainName(Token()) || Token().Kind == tktRightParenthesis || Token().Kind == tktComma))
    RaiseAtToken(30229, kListSymbolExpected);
}

// An optional IF NOT EXISTS may come before the column name. Unlike a name, the type may not be a
// quoted string.
void TQVXDDLTableManipulation::ParseColumn() {
  auto def = std::make_unique<TSQLFieldDef>();
  if (IsWord(Token(), "IF")) {
    if (!NextToken() || !IsWord(Token(), "NOT")) RaiseTokenExpected(30488, "NOT");
    if (!NextToken() || !IsWord(Token(), "EXISTS")) RaiseTokenExpected(30489, "EXISTS");
    def->IfNotExists = true;
    if (!NextToken() || !IsPlainName(Token())) RaiseAtToken(30227, kFieldNameExpected);
  }
  def->Name = Token().Text;

  // The type.
  if (!NextToken()) RaiseUnexpectedEnd(30228);
  if (!(Token().Kind == tktString || Token().Kind == tktBracketedString || Token().Kind == tktReservedWord))
    RaiseAtToken(30228, "Field type expected, but '%s' found at line %d, column %d");
  def->FieldType = TypeNameToFieldType(Token().Text);
  if (def->FieldType == qftNone) RaiseAtToken(30232, "Unknown field type '%s' at line %d, column %d");
  def->TypeGiven = true;
  NextToken();

  // A sized type written with "(40)" gets Size 40 and SizeGiven. A size below 0 or above
  // 2147483647 raises 30235, so the cast below cannot overflow.
  if (IsSizedFieldType(def->FieldType) && def->FieldType != qftGuid) {
    if (Token().Kind != tktLeftParenthesis)
      RaiseAtToken(30233, "'(' symbol expected, but '%s' found at line %d, column %d");
    if (!NextToken() || Token().Kind != tktInt)
      RaiseAtToken(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    int64_t size = 0;
    if (!rtl::TryStrToInt64(Token().Text, size) || size < 0 || size > std::numeric_limits<int32_t>::max())
      RaiseAtToken(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    def->Size = static_cast<int32_t>(size);
    def->SizeGiven = true;
    if (!NextToken() || Token().Kind != tktRightParenthesis) RaiseAtToken(30236, kListSymbolExpected);
    NextToken();
  } else if (IsAutoincFieldType(def->FieldType) && Token().Kind == tktLeftParenthesis) {
    ParseAutoincOptions(*def);
  }

  // Column options until "," or ")".
  while (Token().Kind != tktNone && Token().Kind != tktComma && Token().Kind != tktRightParenthesis) {
    if (IsWord(Token(), "NOT")) {
      // A missing or non-reserved token after NOT raises 30237. Any other reserved word raises
      // 2011.
      if (!NextToken() || Token().Kind != tktReservedWord) RaiseUnexpectedEnd(30237);
      if (!IsWord(Token(), "NULL"))
        RaiseAtToken(2011, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      def->Required = true;
      def->NullabilityGiven = true;
      ExpectNameOrListEnd();
    } else if (IsWord(Token(), "NULL")) {
      def->Required = false;
      def->NullabilityGiven = true;
      ExpectNameOrListEnd();
    } else if (IsWord(Token(), "DEFAULT")) {
      ParseDefault(*def);
    } else if (IsWord(Token(), "MINVALUE") || IsWord(Token(), "MAXVALUE")) {
      const bool minimum = IsWord(Token(), "MINVALUE");
      if (!NextToken()) RaiseUnexpectedEnd(30300);
      int64_t value = 0;
      // The value is read from the next token's text whatever its kind, and is stored as a
      // large-int variant.
      if (!rtl::TryStrToInt64(Token().Text, value)) RaiseAtToken(30292, kIntegerExpected);
      (minimum ? def->MinValue : def->MaxValue).SetAsLargeInt(value);
      (minimum ? def->MinValueGiven : def->MaxValueGiven) = true;
      NextToken();
    } else if (IsWord(Token(), "NOMINVALUE") || IsWord(Token(), "NOMAXVALUE")) {
      const bool minimum = IsWord(Token(), "NOMINVALUE");
      (minimum ? def->MinValue : def->MaxValue).SetNull();
      (minimum ? def->MinValueGiven : def->MaxValueGiven) = true;
      NextToken();
    } else if (IsWord(Token(), "PRIMARY") || IsWord(Token(), "UNIQUE")) {
      TQVXIndexClause clause;
      // An inline "a INTEGER PRIMARY KEY" becomes an unnamed one-field index on the column, either
      // primary or unique, never both. ApplyIndexClauses names it later.
      clause.Primary = IsWord(Token(), "PRIMARY");
      clause.Unique = !clause.Primary;
      clause.Fields.push_back({def->Name});
      indexes_.push_back(std::move(clause));
      NextToken();
      // KEY is optional after either word, so "UNIQUE KEY" is also accepted.
      if (IsWord(Token(), "KEY")) NextToken();
    } else if (IsWord(Token(), "BLOBBLOCKSIZE")) {
      const int64_t size = ParseInteger();
      // The range check keeps the int32 cast exact. For example, 4294967296 raises 30291.
      if (size < 0 || size > std::numeric_limits<int32_t>::max()) RaiseAtToken(30291, kIntegerExpected);
      def->BlobBlockSize = static_cast<int32_t>(size);
      def->BlobBlockSizeGiven = true;
      ExpectNameOrListEnd();
    } else if (IsWord(Token(), "BLOBCOMPRESSIONMODE")) {
      const int64_t mode = ParseInteger();
      // Only modes 0 through 9 are accepted, so the uint8_t cast is exact.
      if (mode < 0 || mode > 9) RaiseAtToken(30291, kIntegerExpected);
      def->CompressionMode = static_cast<uint8_t>(mode);
      def->CompressionModeGiven = true;
      ExpectNameOrListEnd();
    } else if (IsWord(Token(), "BLOBCOMPRESSIONALGORITHM")) {
      if (!NextToken()) RaiseUnexpectedEnd(30290);
      // Whatever token follows is passed to CompressionAlgorithmFromName as a name.
      def->CompressionAlgorithm = CompressionAlgorithmFromName(Token().Text);
      def->CompressionAlgorithmGiven = true;
      ExpectNameOrListEnd();
    } else {
      RaiseAtToken(30229, kListSymbolExpected);
    }
  }
  field_defs_.push_back(std::move(def));
}

// Options are separated by commas, and "()" is accepted as an empty list. Each branch leaves the
// current token on its last token, and the step at the end of the loop moves to the "," or ")".
void TQVXDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& def) {
  // On the "(" after the type.
  for (;;) {
    if (!NextToken()) RaiseUnexpectedEnd(30290);
    if (Token().Kind == tktRightParenthesis) break;
    if (IsWord(Token(), "INCREMENT")) {
      def.Increment = ParseInteger();
      def.IncrementGiven = true;
    } else if (IsWord(Token(), "INITIALVALUE") || IsWord(Token(), "STARTVALUE")) {
      def.InitialValue = ParseInteger();
      def.InitialValueGiven = true;
    } else if (IsWord(Token(), "MINVALUE")) {
      def.AutoincMin = ParseInteger();
      def.AutoincMinGiven = true;
    } else if (IsWord(Token(), "MAXVALUE")) {
      def.AutoincMax = ParseInteger();
      def.AutoincMaxGiven = true;
    } else if (IsWord(Token(), "NOMINVALUE")) {
      def.AutoincMin = 0;
      def.AutoincMinGiven = true;
    } else if (IsWord(Token(), "NOMAXVALUE")) {
      // NOMINVALUE and NOMAXVALUE set the full range of the counter rather than leaving it unset:
      // 0 as the lowest value and int64's maximum as the highest.
      def.AutoincMax = std::numeric_limits<int64_t>::max();
      def.AutoincMaxGiven = true;
    } else if (IsWord(Token(), "CYCLED") || IsWord(Token(), "NOCYCLED")) {
      def.Cycled = IsWord(Token(), "CYCLED");
      def.CycledGiven = true;
    } else if (def.FieldType == qftAutoInc) {
      const TQVXFieldType chosen = AutoincTypeFor(Token().Text);
      if (chosen == qftNone)
        RaiseAtToken(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d");
      def.FieldType = chosen;
    } else {
      RaiseAtToken(30294, "Unexpected token '%s' found at line %d, column %d");
    }
    if (!NextToken()) RaiseUnexpectedEnd(30290);
    if (Token().Kind == tktRightParenthesis) break;
    if (Token().Kind != tktComma) RaiseAtToken(30294, "Unexpected token '%s' found at line %d, column %d");
  }
  // Steps past ")" so that ParseColumn's option loop starts on what follows.
  NextToken();
}

void TQVXDDLTableManipulation::ParseDefault(TSQLFieldDef& def) {
  if (!NextToken()) RaiseUnexpectedEnd(30297);
  // NOW matches as a bare word, or as a three-character quoted or plain string compared the way
  // the keyword is.
  const auto is_now = [](const TToken& token) {
    return TQVXSQLCommand::IsWord(token, "NOW") ||
           ((token.Kind == tktQuotedString || token.Kind == tktString) && token.Text.size() == 3 &&
            TQVXSQLCommand::IsWord(TToken{tktReservedWord, kNoKeyword, token.Text}, "NOW"));
  };
  if (is_now(Token())) {
    // NOW is kept as a name and evaluated at each insert.
    def.DefaultValue.SetAsString("NOW");
    NextToken();
  } else if (Token().Kind == tktQuotedString) {
    // A quoted default keeps its double quotes, so DEFAULT "abc" is stored as the text "abc" with
    // the quotes included.
    def.DefaultValue.SetAsString("\"" + Token().Text + "\"");
    NextToken();
  } else {
    // Any other default is evaluated once, here.
    const TToken first = Token();
    // The lexer position from before the expression is kept to tell whether the expression
    // consumed exactly one token.
    const int32_t first_position = Lexer().GetTokenPosition();
    TQVXExpression expression;
    try {
      expression.ParseValue(Lexer());
    } catch (const rtl::Exception&) {
      RaiseAtToken(30297, "Error parsing parameter '%s' at line %d, column %d");
    }
    // The error is thrown with the first token's text and position, because the lexer has already
    // moved past the expression and RaiseAtToken would point elsewhere.
    if (expression.IsEmpty())
      throw EQVXException(30297, "Error parsing parameter '%s' at line %d, column %d",
                          {first.Text, first.Line, first.Column});
    // Only a second DEFAULT reaching this branch raises 30299.
    if (def.DefaultGiven)
      throw EQVXException(30299, "default value for column '%s' declared twice", {def.Name});
    // A literal alone keeps its own type; any other expression gives its value as text.
    const bool literal_alone = Lexer().GetTokenPosition() == first_position + 1;
    if (literal_alone && IsWord(first, "NULL")) {
      def.DefaultValue.SetNull();
    } else if (literal_alone && first.Kind == tktInt) {
      int64_t value = 0;
      if (!rtl::TryStrToInt64(first.Text, value))
        RaiseAtToken(30297, "Error parsing parameter '%s' at line %d, column %d");
      def.DefaultValue.SetAsLargeInt(value);
    } else {
      const TQVXVariant* value = nullptr;
      try {
        value = expression.GetValue(true);
      } catch (const rtl::Exception&) {
        value = nullptr;
      }
      if (value == nullptr)
        throw EQVXException(30297, "Error parsing parameter '%s' at line %d, column %d",
                            {first.Text, first.Line, first.Column});
      // A lone float literal keeps a double type. An expression evaluating to null becomes a null
      // default.
      if (literal_alone && first.Kind == tktFloat)
        def.DefaultValue.SetAsDouble(value->GetAsDouble());
      else if (value->IsNull())
        def.DefaultValue.SetNull();
      else
        def.DefaultValue.SetAsString(value->GetAsString());
      // A text that reads as an expression again (the date 1/31/2024 as a division) is kept
      // quoted, as a quoted default is, so that each row gets the value itself.
      if (TQVXExpression::IsDefaultValueExpression(def.DefaultValue))
        def.DefaultValue.SetAsString(Quoted(value->GetAsString()));
    }
    // The expression was read straight from the lexer, so the current token is taken from the
    // lexer again before the option loop continues.
    GetToken();
  }
  // This is set on every branch, so the column's default is applied even when it is NOW or null.
  def.DefaultGiven = true;
}

// ---- the table ----

TQVXStatementTable TQVXDDLTableManipulation::PrepareTable(bool fill_field_defs) const {
  TQVXStatementTable result;
  std::string database_name = Query().DatabaseName();
  // A reference that names a database file gets its own database component, separate from the
  // query's. Its table is then bound to that component's random name rather than to the query's
  // database.
  if (!reference_.DatabaseFile.empty()) {
    result.Database = std::make_unique<TQVXDatabase>();
    result.Database->SetSessionName(Query().SessionName());
    result.Database->SetDatabaseFileName(reference_.DatabaseFile);
    // Only the temp-file setting is inherited from the query's own database, and only when the
    // query has one.
    if (TQVXDatabase* own = Query().Database()) result.Database->SetDisableTempFiles(own->DisableTempFiles());
    for (;;) {
      try {
        result.Database->SetDatabaseName(MakeRandomName("ExternalDb"));
        break;
      } catch (const rtl::Exception&) {
        // The name is taken: draw another.
      }
    }
    result.Database->SetSilentMode(true);
    result.Database->SetPassword(reference_.Password);
    database_name = result.Database->DatabaseName();
  }
  result.Table = std::make_unique<TQVXTable>();
  result.Table->SetDatabaseName(database_name);
  result.Table->SetSessionName(Query().SessionName());
  result.Table->SetTableName(reference_.TableName);
  // The table is in memory if either the reference or the query says so.
  result.Table->SetInMemory(reference_.InMemory || Query().InMemory());
  if (fill_field_defs) {
    TQVXAdvFieldDefs& defs = result.Table->CurrentAdvFieldDefs();
    // The current advanced definitions are cleared first, so the table has exactly the statement's
    // columns in the statement's order.
    defs.Clear();
    for (const auto& def : field_defs_) ApplyColumnDefinition(defs.AddFieldDef(), *def);
  }
  return result;
}

// The name is always copied. Every other setting is copied only when its Given flag is set, so the
// target keeps its existing value otherwise. For example, a column written without NULL or NOT
// NULL leaves target.Required unchanged.
void TQVXDDLTableManipulation::ApplyColumnDefinition(TQVXAdvFieldDef& target, const TSQLFieldDef& source) {
  target.Name = source.Name;
  if (source.TypeGiven) target.FieldType = source.FieldType;
  if (source.SizeGiven) target.Size = source.Size;
  if (source.NullabilityGiven) target.Required = source.Required;
  if (source.IncrementGiven) target.AutoincIncrement = source.Increment;
  if (source.InitialValueGiven) target.AutoincInitialValue = source.InitialValue;
  if (source.AutoincMinGiven) target.AutoincMinValue = source.AutoincMin;
  if (source.AutoincMaxGiven) target.AutoincMaxValue = source.AutoincMax;
  if (source.CycledGiven) target.AutoincCycled = source.Cycled;
  if (source.BlobBlockSizeGiven) target.BlobBlockSize = source.BlobBlockSize;
  if (source.CompressionAlgorithmGiven) target.BlobCompressionAlgorithm = source.CompressionAlgorithm;
  if (source.CompressionModeGiven) target.BlobCompressionMode = source.CompressionMode;
  if (source.DefaultGiven) target.DefaultValue.Assign(source.DefaultValue, true);
  if (source.MinValueGiven) target.MinValue.Assign(source.MinValue, true);
  if (source.MaxValueGiven) target.MaxValue.Assign(source.MaxValue, true);
}

void TQVXDDLTableManipulation::ApplyIndexClauses(TQVXTable& table) const {
  // Existing index definitions are dropped, so the table ends up with only the statement's
  // indexes.
  table.IndexDefs().Clear();
  for (const TQVXIndexClause& clause : indexes_) {
    TQVXAdvIndexDef& def = table.CurrentAdvIndexDefs().AddIndexDef();
    def.Name = clause.Name;
    if (def.Name.empty()) {
      // An unnamed index is named from its kind and fields. PRIMARY KEY (a, b) becomes "C_PK$a$b",
      // UNIQUE on c becomes "C_Unique$c", and a plain INDEX on c becomes "i$c".
      def.Name = clause.Primary ? "C_PK" : clause.Unique ? "C_Unique" : "i";
      for (const TQVXIndexField& field : clause.Fields) def.Name += "$" + field.Name;
    }
    TQVXIndexFieldLists lists = IndexFieldLists(clause.Fields);
    def.Fields = std::move(lists.Fields);
    def.DescFields = std::move(lists.DescFields);
    def.CaseInsFields = std::move(lists.CaseInsFields);
    if (clause.Primary) def.Options.Include(data::ixPrimary);
    if (clause.Unique) def.Options.Include(data::ixUnique);
    // A restructure (ALTER TABLE) builds the table from the restructure set.
    table.AdvIndexDefs().AddIndexDef().Assign(def);
  }
}

// ---- CREATE TABLE ----

TQVXDDLCreateTable::TQVXDDLCreateTable(TQVXLexer& lexer, TQVXDataSet& query)
    : TQVXDDLTableManipulation(lexer, query) {
  // Parsing runs in the constructor, so syntax errors surface when the statement is built, and
  // Execute can assume a fully parsed statement.
  Parse();
}

void TQVXDDLCreateTable::Parse() {
  // On TABLE.
  GetToken();
  // A statement that ends right after TABLE raises "Blank SQL command".
  if (!NextToken()) throw EQVXException(30249, "Blank SQL command");
  if (IsWord(Token(), "IF")) {
    if (!NextToken() || !IsWord(Token(), "NOT")) RaiseTokenExpected(30486, "NOT");
    if (!NextToken() || !IsWord(Token(), "EXISTS")) RaiseTokenExpected(30487, "EXISTS");
    if_not_exists_ = true;
    // The table name must follow EXISTS.
    if (!NextToken()) RaiseUnexpectedEnd(30230);
  }
  ParseTableReference();
  ParseColumnDefinitions();
  CheckEnd();
}

void TQVXDDLCreateTable::Execute(TQVXDataSet&, bool, bool, bool&) {
  // The parameters are unused: CREATE TABLE opens no result.
  TQVXStatementTable target = PrepareTable(true);
  if (target.Table->Exists()) {
    // With IF NOT EXISTS, an existing table is left untouched and no error is raised.
    if (if_not_exists_) return;
    throw EQVXException(30247, "Cannot create table. Table '%s' already exists", {Reference().TableName});
  }
  // Any failure while adding the indexes or creating the table is raised again as 30248, carrying
  // the original message.
  try {
    ApplyIndexClauses(*target.Table);
    target.Table->CreateTable();
  } catch (const rtl::Exception& error) {
    throw EQVXException(30248, "Error creating table: '%s'", {error.Message()});
  }
}

}  // namespace qvx
