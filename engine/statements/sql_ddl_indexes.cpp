/*
 * Parses CREATE [UNIQUE] INDEX and DROP INDEX into an index name, a table reference and, for
 * CREATE, a list of index fields. Each constructor parses at once, so a malformed statement fails
 * before Execute runs. Execute opens the referenced table through OpenTableOfDatabase, adds or
 * deletes the index, and closes the table again.
 */
#include "engine/statements/sql_ddl_indexes.h"

#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"

namespace qvx {

namespace {

constexpr std::string_view kQuotedPasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";

// A bound parameter gives its value as a string; a quoted string, or a parameter with no value,
// gives the token's own text.
std::string PasswordOf(const TToken& token) {
  return token.Kind == tktParameter && token.Value != nullptr ? token.Value->GetAsString() : token.Text;
}

}  // namespace

// ---- CREATE INDEX ----

TQVXDDLCreateIndex::TQVXDDLCreateIndex(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

void TQVXDDLCreateIndex::Parse() {
  constexpr std::string_view kIndexExpected =
      "'INDEX' keyword expected, but '%s' found at line %d, column %d";
  constexpr std::string_view kOnExpected = "'ON' keyword expected, but '%s' found at line %d, column %d";
  // On UNIQUE or INDEX.
  if (!GetToken()) throw EQVXException(30266, "Blank SQL command");
  // UNIQUE must be followed by a reserved word, and the next check decides whether that word is
  // INDEX, so UNIQUE TABLE fails with 30268 rather than 30267.
  if (IsWord(Token(), "UNIQUE")) {
    unique_ = true;
    if (!NextToken() || Token().Kind != tktReservedWord) RaiseAtToken(30267, kIndexExpected);
  }
  if (!IsWord(Token(), "INDEX")) RaiseAtToken(30268, kIndexExpected);
  if (!NextToken() || !IsNameToken(Token()))
    RaiseAtToken(30269, "index name expected, but '%s' found at line %d, column %d");
  index_name_ = Token().Text;
  if (!NextToken()) RaiseAtToken(30270, kOnExpected);
  if (!IsWord(Token(), "ON")) RaiseAtToken(30271, kOnExpected);
  if (!NextToken()) RaiseUnexpectedEnd(30230);
  // The check below shows the current token after the reference must be the '(' that opens the
  // column list.
  reference_ = ParseTableName();
  SetInMemory(reference_.InMemory);
  if (Token().Kind != tktLeftParenthesis)
    RaiseAtToken(30273, "'(' symbol expected, but '%s' found at line %d, column %d");
  ParseColumns();
}

void TQVXDDLCreateIndex::ParseColumns() {
  constexpr std::string_view kListSymbolExpected =
      "')' or ',' symbol expected, but '%s' found at line %d, column %d";
  // On "(".
  for (;;) {
    // Each pass starts on '(' or ',' and reads one entry, which is either a PASSWORD clause or a
    // column with its options.
    if (!NextToken()) RaiseUnexpectedEnd(30277);
    // A PASSWORD entry inside the list sets the table's password and adds no field; for example,
    // (a, PASSWORD 'x', b DESC) yields fields a and b.
    if (IsWord(Token(), "PASSWORD")) {
      if (!NextToken() || !(Token().Kind == tktQuotedString || Token().Kind == tktParameter))
        RaiseAtToken(30275, kQuotedPasswordExpected);
      reference_.Password = PasswordOf(Token());
      if (!NextToken()) RaiseUnexpectedEnd(30277);
    } else {
      if (!IsNameToken(Token())) RaiseAtToken(30274, kFieldNameExpected);
      TQVXIndexField field{Token().Text};
      // Moves past the column name, then keeps moving while TakeIndexFieldOption accepts the
      // current token into the Descending or CaseInsensitive flag, so the loop ends on the first
      // token it rejects.
      do {
        if (!NextToken()) RaiseUnexpectedEnd(30277);
      } while (TakeIndexFieldOption(field.Descending, field.CaseInsensitive));
      fields_.push_back(std::move(field));
    }
    if (Token().Kind == tktRightParenthesis) break;
    if (Token().Kind != tktComma) RaiseAtToken(30276, kListSymbolExpected);
  }
  NextToken();
}

void TQVXDDLCreateIndex::Execute(TQVXDataSet&, bool, bool, bool&) {
  TQVXStatementTable target = OpenTableOfDatabase(reference_);
  TQVXTable& table = *target.Table;
  table.Open();
  data::TIndexOptions options;
  if (unique_) options.Include(data::ixUnique);
  // Splits the parsed fields into the plain, descending and case-insensitive lists that AddIndex
  // takes.
  const TQVXIndexFieldLists lists = IndexFieldLists(fields_);
  table.AddIndex(index_name_, lists.Fields, options, lists.DescFields, lists.CaseInsFields);
  table.Close();
}

// ---- DROP INDEX ----

TQVXDDLDropIndex::TQVXDDLDropIndex(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

void TQVXDDLDropIndex::Parse() {
  // On INDEX.
  GetToken();
  if (!NextToken()) RaiseUnexpectedEnd(30278);
  // Up to three dotted names: [file.]table.index. A parameter names nothing.
  std::vector<TToken> names;
  for (;;) {
    if (!IsNameToken(Token())) RaiseAtToken(30498, kTableNameExpected);
    names.push_back(Token());
    // Stops on any token other than a dot, or at the third name; for example, t.ix leaves two
    // names and db.t.ix leaves three.
    if (!NextToken() || Token().Kind != tktDot || names.size() == 3) break;
    if (!NextToken()) RaiseUnexpectedEnd(30281);
  }
  const TToken& index = names.back();
  // A lone name has no table part, so it is refused with the table-name error at that name's
  // position.
  if (names.size() == 1)
    throw EQVXException(30498, kTableNameExpected, {index.Text, index.Line, index.Column});
  index_name_ = index.Text;
  // The name before the index is the table, and a third name, when present, is the database file
  // in front of it.
  reference_.TableName = names[names.size() - 2].Text;
  if (names.size() == 3) reference_.DatabaseFile = names[0].Text;
  if (IsWord(Token(), "PASSWORD")) {
    if (!NextToken() || !(Token().Kind == tktQuotedString || Token().Kind == tktParameter))
      RaiseAtToken(30282, kQuotedPasswordExpected);
    reference_.Password = PasswordOf(Token());
    NextToken();
  }
}

void TQVXDDLDropIndex::Execute(TQVXDataSet&, bool, bool, bool&) {
  TQVXStatementTable target = OpenTableOfDatabase(reference_);
  TQVXTable& table = *target.Table;
  table.Open();
  table.DeleteIndex(index_name_);
  table.Close();
}

}  // namespace qvx
