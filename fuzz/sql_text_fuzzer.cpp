// SQL text through the lexer, the expression grammar and evaluation: every command of the text
// is parsed as a condition and as a value and the constant results evaluated; the whole text is
// also parsed as a cursor filter and tried as a value. Each ends in a result or an engine (or
// run-time) error, never in a crash, a hang or another exception.
//
// The input is the text. Two parameters exist, :p (3) and the second one unnamed ('q'), so that
// parameter references reach their binding too. No cursor is set: column references fail to
// bind, and what has none is evaluated.
//
// The text then runs as statements through a query on a small MEMORY database (a fresh engine
// per input, with the table Samples (SampleID INTEGER, Port STRING(20), Iron FLOAT)), so that
// the statement parsers and what they execute see the same inputs; it is then opened as well, and
// every row of its result read, so that SELECT texts reach their operator trees, subqueries and
// result cursors.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/expressions/sql_params.h"
#include "engine/expressions/testing/sql_command_exercise.h"
#include "engine/query/query_component.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/field.h"
#include "platform/rtl/exception.h"

namespace {

const qvx::TQVXSQLParams& Params() {
  static const qvx::TQVXSQLParams params = [] {
    qvx::TQVXSQLParams made;
    qvx::TQVXSQLParam& named = made.Add();
    named.SetName("p");
    named.SetAsInteger(3);
    made.Add().SetAsString("q");
    return made;
  }();
  return params;
}

void ParseCommands(const std::string& text) {
  qvx::TQVXLexer lexer(text, &Params());
  qvx::testing::ParseEachCommand(lexer);
}

void RunStatements(const std::string& text) {
  qvx::TQVXEngineHooks hooks;
  qvx::InstallSqlEngineHooks(hooks);
  qvx::InstallQueryNodes(hooks);
  qvx::TQVXEngineGlobals globals(hooks);
  {
    qvx::TQVXTable samples;
    samples.SetDatabaseName("MEMORY");
    samples.SetTableName("Samples");
    samples.FieldDefs().Add("SampleID", data::ftInteger);
    samples.FieldDefs().Add("Port", data::ftString, 20);
    samples.FieldDefs().Add("Iron", data::ftFloat);
    samples.CreateTable();
  }
  qvx::TQVXQuery query;
  query.SetDatabaseName("MEMORY");
  try {
    query.SetSQL(text);
    for (int32_t i = 0; i < query.Params().Count(); ++i) query.Params()[i].SetAsInteger(i + 1);
    query.ExecSQL();
  } catch (const rtl::Exception&) {
  }
  qvx::TQVXQuery result;
  result.SetDatabaseName("MEMORY");
  try {
    result.SetSQL(text);
    for (int32_t i = 0; i < result.Params().Count(); ++i) result.Params()[i].SetAsInteger(i + 1);
    result.Open();
    for (result.First(); !result.Eof(); result.Next()) {
      for (int32_t i = 0; i < result.Fields().Count(); ++i) result.Fields()[i].AsString();
    }
  } catch (const rtl::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ParseCommands(text);
  } catch (const rtl::Exception&) {
  }
  qvx::TQVXExpression filter;
  try {
    filter.ParseFilter(nullptr, text, true, true);
    filter.GetValue(false);
  } catch (const rtl::Exception&) {
  }
  qvx::TQVXExpression value;
  if (value.TryParseValue(text) && value.Root()) {
    try {
      value.GetValue(true);
    } catch (const rtl::Exception&) {
    }
  }
  RunStatements(text);
  return 0;
}
