#pragma once
// TQVXExprNodeSubquery: a SELECT inside an expression (a scalar or row subquery, IN, EXISTS, a
// comparison with ALL, ANY or SOME). The node keeps where the statement stands in the SQL text
// and parses it again when it runs it. A subquery that reads no column of the enclosing query
// runs once and keeps its result; IN keeps the answer for the last value it was asked about, and
// a scalar subquery of a statement that only reads keeps the value it read from the result.
// A correlated one runs with the enclosing query's current row as its outer row, once per
// distinct value of the outer columns it reads: it keeps what it answers from per value in a
// cache of its own (TQVXSubqueryResultCache) while the statement it belongs to runs, unless
// - the engine's options turn the cache off (TQVXEngineOptions::SubqueryResultCache),
// - the statement changes tables (INSERT, UPDATE, DELETE, SELECT ... INTO), so that what the
//   subquery reads may change between two evaluations,
// - or its text calls a function whose value changes from one call to the next (RAND, NOW,
//   CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, LASTAUTOINC, ROWNUM).
// Past the cache's limit of bytes the node runs the statement for every value it has not kept.
// An uncorrelated subquery under IN, NOT IN, = ANY or <> ALL hashes its first column's values
// once per run (TQVXSubqueryValueSet) and answers each probe from them, unless the engine's
// options turn that off (TQVXEngineOptions::SubqueryValueSet), the column's type is not one the
// set keys surely, or the values pass the set's limit of bytes; a probe whose type does not pair
// surely with the column's is answered by a search of the result, as every probe is without the
// set. Both ways give SQL's unknown for a null value and for a column holding a null. Where the
// column holds numbers of its own type, the values are hashed as the operator tree makes the rows,
// no result table stored and read back, unless the engine's options turn that off
// (TQVXEngineOptions::SubqueryValueSetStreamed); a value the table would not keep as it is, or
// one the set refuses, sends the statement to run again and store its rows.
// A correlated subquery of one table tied to the enclosing row only by equalities of its columns
// with outer values answers EXISTS, IN (= ANY, <> ALL) and COUNT(*) from one run keyed by those
// columns (TQVXSubqueryKeyedPass), under the cache's guards and unless the engine's options turn
// it off (TQVXEngineOptions::SubqueryKeyedAnswers); a row it is not sure of runs as above.
// A correlated scalar, row or EXISTS subquery reads its answer off the operator tree as the tree
// makes its rows, instead of storing them in a result table to read back, unless the engine's
// options turn that off (TQVXEngineOptions::SubqueryStream), the statement changes tables or calls
// a function whose value changes, or the tree's root must store its rows (ORDER BY, DISTINCT, a
// row range, HAVING, GROUP BY, a join or set operation at the root); a base table at the root is
// read in place, as its result would be read. Every row is still made and every stored column
// read, so a run fails where a stored one would; a first row whose value is not one the result
// table would store byte for byte (a number of the column's own type) sends the node to run the
// statement again with a result table, and to store from then on.
// Whether the statement reads the enclosing row, and whether an operator can evaluate it, is
// found by building its operator tree against those rows; a statement that reads none where
// none is in reach and whose text gives none of its qualifiers an alias (so that no qualifier is
// the real name of a table it reads under an alias) is known to read none wherever it stands,
// and is answered so without a build unless the engine's options turn that off
// (TQVXEngineOptions::SubqueryScopeFromText). Where such a statement of the outermost statement's
// own, reading tables only and calling nothing volatile, is one SELECT over one base table of a
// database no other process shares, the tree of that build (which no enclosing row would change)
// is the one its first run opens, unless the engine's options turn that off
// (TQVXEngineOptions::SubqueryScopeTreeRun).
// A correlated subquery whose tree is one base table, or an aggregate without GROUP BY or a
// projection read over one (TQVXSQLCursorCommand::CanExecuteAgain), keeps the tree it built, its
// table open, from one outer row to the next and runs it again: the conditions read the new
// row's values, and the table's search is planned anew from them. Under the cache's guards
// (a statement that changes tables, a function whose value changes), unless the engine's options
// turn it off (TQVXEngineOptions::SubqueryTreeKept); a failed run, a new binding, a definition
// changed since, or an enclosing row that lends another record buffer than the tree's column
// references were bound to lets the tree go, and the next run builds one anew.
// Once such a tree is kept, a scalar, row or EXISTS subquery also answers an outer row from what
// the same text, bound to outer columns of the same names and types, answered in the statements
// before for the same values, while the table the tree reads stands as it was
// (TQVXKeptSubqueryAnswers), and keeps what its runs answer there; not where its text reads a
// parameter or holds a subquery of its own, and not unless the engine's options allow it
// (TQVXEngineOptions::SubqueryAnswersKept).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/executor/kept_subquery_answers.h"
#include "engine/executor/outer_column_key.h"
#include "engine/executor/subquery_result_cache.h"
#include "engine/executor/subquery_value_set.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/subquery_operand.h"
#include "engine/statements/statement_nodes.h"
#include "engine/statements/subquery_keyed_pass.h"

namespace qvx {

class TQVXAO;
class TQVXDataSet;
class TQVXLexer;
class TQVXResultStreamReader;
class TQVXSQLUnion;
class TQVXTable;

class TQVXExprNodeSubquery final : public TQVXExprNode, public TQVXSubqueryOperand {
 public:
  // Reads the statement at the lexer's position once, to move the lexer past it.
  // depth: the nesting of the statement inside the node; effect: what the outermost statement
  // does to tables.
  TQVXExprNodeSubquery(TQVXLexer& lexer, TQVXDataSet& query, bool single_row, bool single_column,
                       int32_t depth, TQVXStatementEffect effect = TQVXStatementEffect::ReadsOnly);
  ~TQVXExprNodeSubquery() override;

  TQVXExprNodePtr Clone() const override;
  TQVXVariant* GetValue() override;
  void FetchRow() override;
  TQVXVariant* GetRowValue(int32_t index) override;
  void Bind(TQVXColumnSource* source, TQVXColumnSource* outer) override;
  void SetRecordBuffer(const uint8_t* record_buffer, bool is_outer) override;
  TQVXFieldType GetDataType() override;
  int32_t GetDataSize() override;
  bool CanEvaluateIn(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor,
                     bool visible_only) override;

  bool HasRows() override;
  int ContainsValue(const TQVXVariant& value) override;
  int CompareQuantified(uint8_t operator_code, uint8_t quantifier, const TQVXVariant& value) override;

  bool IsCorrelated() {
    SettleCorrelation();
    return is_correlated_;
  }
  // How often the statement ran (for the checks that a subquery runs no more than it must).
  int32_t RunCount() const { return run_count_; }
  // How often IN searched the result (an equal value asked again is answered from the cache;
  // the value set's answers are no searches).
  int32_t SearchCount() const { return search_count_; }
  // The values an uncorrelated subquery's probes are answered from; nullptr where it keeps none.
  const TQVXSubqueryValueSet* ValueSet() const { return value_set_.get(); }
  // The cache of a correlated subquery's answers; nullptr before the first evaluation and where
  // the node keeps none.
  const TQVXSubqueryResultCache* ResultCache() const { return cache_.get(); }
  TQVXSubqueryRunNote RunNote() const override {
    return {is_correlated_,        cache_ != nullptr,  run_count_,
            value_set_ != nullptr, keyed_ != nullptr,  streamed_runs_ > 0,
            kept_tree_runs_ > 0,   scope_from_text_,   outer_row_.HeldAnswers() > 0,
            counted_runs_ > 0,     searched_runs_ > 0, kept_answer_hits_ > 0,
            scope_tree_run_};
  }
  const TQVXSubqueryOperand* AsSubquery() const override { return this; }
  TQVXSubqueryOperand* AsSubquery() override { return this; }

 private:
  // The enclosing query's row as the statement's outer columns see it: the columns of the source
  // the node is bound to, read from the record buffer the node was last pointed at.
  class TOuterRow final : public TQVXColumnSource {
   public:
    TQVXColumnSource* Source = nullptr;
    TQVXColumnSource* Outer = nullptr;
    const uint8_t* Record = nullptr;  // the record buffer pointed at; nullptr: the source's own
    bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                    TQVXColumnInfo& info) override;
    const uint8_t* CurrentRecordBuffer() override;
    void GetColumnValue(TQVXVariant& value, int32_t field_no) override;
    std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override;
    // Beyond the source the node is bound to, the row that encloses its query.
    TQVXColumnSource* EnclosingSource() override { return Source != nullptr ? Outer : nullptr; }
    bool QueryItemGoesBy(std::string_view qualifier) override;
    // While held, a column read through the source is asked of it once and answered from the
    // value kept after that: the enclosing row stands still while the statement runs for it,
    // and a condition reads its outer columns once per inner row. Starting to hold forgets
    // what the hold before kept. With lend_stamp the hold is given to the column references
    // too (Hold), which then keep what they read for the rest of the run.
    void HoldValues(bool hold, bool lend_stamp);
    TQVXRowHold* Hold() override { return &hold_; }
    // How many reads a hold answered from a value kept (for the plan text).
    int64_t HeldAnswers() const { return held_answers_ + hold_.KeptReads; }

   private:
    // Kept out of line: most reads (the result cache's keys) come outside a run, and the path
    // they take stays as short as before.
    [[gnu::noinline]] void AnswerFromHold(TQVXColumnSource& source, TQVXVariant& value, int32_t field_no);

    bool holding_ = false;
    int64_t held_answers_ = 0;
    // The hold as the column references see it; last_stamp_: the last stamp given, so that no
    // hold takes one an earlier hold had.
    TQVXRowHold hold_;
    uint64_t last_stamp_ = 0;
    // By field number: the value read in this hold (where read_ says so).
    std::vector<std::unique_ptr<TQVXVariant>> held_;
    std::vector<uint8_t> read_;
  };

  // The parts of a result the node answers from, kept per outer value; ValueSet: the first
  // column's values hashed, of an uncorrelated result (IN, = ANY, <> ALL).
  enum class TPart : uint8_t { HasRows, FirstRow, FirstColumn, ValueSet };
  // Where an evaluation's answer comes from: the cache's entry for the outer row's values, or
  // the result of a run.
  struct TAnswerSource {
    TQVXSubqueryResultCache::TEntry* Entry = nullptr;
    TQVXTable* Result = nullptr;
  };

  TQVXExprNodeSubquery(const TQVXExprNodeSubquery& other, int);
  // The statement as parsed at its place in the text, ready to be built: a copy of the kept form
  // (its parse depends on nothing that changes while the node lives), or the text parsed anew
  // where that form cannot be copied.
  std::unique_ptr<TQVXSQLUnion> ParseStatement() const;
  std::unique_ptr<TQVXSQLUnion> ParseText() const;
  // Keeps statement as the form the builds copy where it can be copied: a copy of it, else
  // statement itself, which then is the only one.
  std::unique_ptr<TQVXSQLUnion> KeepParse(std::unique_ptr<TQVXSQLUnion> statement) const;
  // Whether the statement is known from its text to read no enclosing row (see above), the
  // options allowing; noted for the plan when it is.
  bool ScopeKnownFromText();
  // Whether the statement reads a column of the enclosing query's row (asked once, at the first
  // run, when the node knows that row).
  bool ReadsEnclosingRow();
  // Settles whether the statement reads the enclosing row (once).
  void CheckCorrelation();
  // Whether the statement builds with no row in reach, every name bound and every condition
  // placed. Where the first run may take the tree so built (FirstRunTakesTree; one_select: the
  // text holds no statement of its own), it is kept for that run, and the first column is
  // described from it.
  bool BindsWithNoRowInReach(bool one_select);
  // Whether the first run may open the tree that statement built with no row in reach instead
  // of building one over the enclosing row: the build would give the same tree (see above).
  bool FirstRunTakesTree(const TQVXSQLUnion& statement) const;
  // Where the constructor left it open: a statement whose names or conditions bind to no row
  // when the tree is built with none in reach is correlated (a build, once).
  void SettleCorrelation();
  // Runs the statement unless a kept result serves; the result table afterwards. row: the
  // enclosing row as the statement reads it.
  TQVXTable& Run(TQVXColumnSource& row);
  // The same, where stream asks for the rows as the tree makes them, for part: nullptr when they
  // were read so, the answer then in streamed_.
  TQVXTable* Run(TQVXColumnSource& row, bool stream, TPart part);
  // Runs the statement for row, reader reading the root where it takes it (nullptr: none): the
  // tree kept from the run before, where it serves (TreeServes), else a tree built anew, kept
  // for the next run where the options and the tree allow.
  void Execute(TQVXColumnSource& row, TQVXResultStreamReader* reader);
  // Whether the kept tree may run for row: built over row, whose enclosing rows lend the record
  // buffers its column references were bound to.
  bool TreeServes(TQVXColumnSource& row);
  // The record buffers that row and each row enclosing it lend now, into buffers.
  static void LentBuffers(TQVXColumnSource& row, std::vector<const uint8_t*>& buffers);
  // Whether a run for part (HasRows or FirstRow of a correlated statement, ValueSet of an
  // uncorrelated one) may read the tree's rows as they are made.
  bool StreamsAnswer(TPart part);
  // Whether the built tree's root shows the columns a result table of it would, and for a first
  // row, columns of numbers only.
  bool StreamAccepts(const TQVXAO& root, TPart part) const;
  // Reads the answer for part into streamed_: every row of a root that streams, as storing them
  // would read them; the first row (and the second, where one row is asked for) of a base table
  // read in place, as its result would be read. False when the first row holds a value the
  // result table would not keep as it is.
  bool ReadStream(TQVXAO& root, TPart part);
  // Reads every row of root as storing them would, hashing the first shown column's values into
  // a value set (with their bytes kept beside it for a probe the set is unsure of); False where a
  // value is not one the result table keeps as it is or the set refuses it (its kind, its limit).
  bool ReadStreamedValueSet(TQVXAO& root);
  // The values of the last streamed value set as a kept column, made from their bytes at the
  // first probe the set is unsure of.
  TQVXKeptColumn& StreamedColumn();
  // The value set's values read off the qualifying records of a base table at the root, in one
  // search of the table (TQVXEngineOptions::SubqueryValueSetSearched); false, with nothing
  // read, where the table's data set must be stepped. Each value goes to take, which answers
  // whether the set goes on.
  bool SearchValueSetRows(TQVXAO& root, int32_t link_no, const std::function<bool(TQVXVariant&)>& take);
  // IN (quantified false) or = ANY / <> ALL (a search for an equal value) answered from the value
  // set read as the tree made the rows: 1 a value equals value, 0 none, -1 unknown.
  int StreamedContains(const TQVXVariant& value, bool quantified);
  // The rows of a root that streams counted without stepping it, where the options allow and
  // only their number tells (TQVXAOTableExpr::CountRowsBySearch); false where they are read.
  bool CountsStreamedRows(TQVXAO& root, int64_t& rows);
  // Keeps the root's shown columns of the row read into stream_row_ as streamed_'s first row;
  // False (and no more streaming) for a value the result table would not keep as it is.
  bool KeepFirstRow(TQVXAO& root);
  // Keeps part of the streamed answer in the entry; False when it would pass the cache's limit.
  bool KeepStreamed(TPart part, TQVXSubqueryResultCache::TEntry& entry);
  // The checks of a run's result: one column where one is asked for, one row where one is.
  void CheckResultShape(int32_t field_count, bool has_rows, bool has_second_row) const;
  // Whether the answers come through the cache; decided at the first evaluation.
  bool UsesCache();
  // The answers kept across statements, with the state of the kept tree's table in state, where
  // part may be answered from them or kept there; nullptr where not (see above).
  TQVXKeptSubqueryAnswers* KeptAnswers(TPart part, TQVXKeptSubqueryAnswers::TState& state);
  // Keeps the entry's answer for the outer row's key across statements, where KeptAnswers allows.
  void KeepAcrossStatements(TPart part, const TQVXSubqueryResultCache::TEntry& entry);
  // The text with the outer columns found, as the answers kept across statements know them.
  const std::string& Binding();
  // The answer's source for the outer row as it stands: the entry holding part, else a run.
  TAnswerSource Answer(TPart part);
  // Keeps part of the result in the entry; False when it would pass the cache's limit.
  bool Keep(TPart part, TQVXTable& result, TQVXSubqueryResultCache::TEntry& entry);
  // Some kept value of the first column equals value (operator_code 0, IN) or satisfies
  // "v operator_code value" (ALL and ANY); the answer is kept per value asked.
  bool SearchKeptColumn(TQVXSubqueryResultCache::TEntry& entry, uint8_t operator_code,
                        const TQVXVariant& value);
  // The type and size of the first select-list column.
  void DescribeFirstColumn();
  // The same, read from a tree built for the statement over the node's enclosing row.
  void DescribeFirstColumnOf(const TQVXAO& root);
  // The value set of the uncorrelated result as it stands (made at the first probe after each
  // run); nullptr where the options, the column's type or the limit give none.
  TQVXSubqueryValueSet* ValueSetOf(TQVXTable& result);
  // The keyed pass of a correlated subquery used in form, made at the first evaluation after a
  // binding; nullptr where the guards, the options or the statement give none.
  TQVXSubqueryKeyedPass* KeyedPass(TQVXKeyedForm form);
  // Whether the result's first column holds a null (read once per run where the result is kept,
  // as an uncorrelated one is).
  bool ResultHasNull(TQVXTable& result);

  TQVXLexer& lexer_;
  TQVXDataSet& query_;
  bool single_row_;
  bool single_column_;
  int32_t depth_;
  int32_t command_index_ = 0;
  int32_t token_position_ = 0;
  TQVXStatementEffect effect_;
  // The text calls a function whose value may change between two runs.
  bool calls_volatile_function_ = false;
  bool is_correlated_ = false;
  // Whether the statement needs a row beyond its own tables is yet to be found by a build with
  // none in reach (SettleCorrelation); a binding that finds it reads the enclosing row decides
  // it without one.
  bool correlation_pending_ = false;
  // Reads no enclosing row where none is in reach, and qualifies no column name (see above).
  bool scope_closed_ = false;
  // A question of scope was answered from the text.
  bool scope_from_text_ = false;
  bool has_run_ = false;
  bool correlation_checked_ = false;
  int32_t run_count_ = 0;
  int32_t search_count_ = 0;
  TQVXAO* outer_ao_ = nullptr;
  TOuterRow outer_row_;
  std::unique_ptr<TQVXSQLUnion> statement_;
  // The parse of the statement the node was made with, never built: each build (a probe, a
  // description, a run for every outer row) takes a copy of it instead of parsing the text again.
  // A copy of the node parses for itself. parse_not_kept_: the form cannot be copied, each build
  // parses the text.
  mutable std::unique_ptr<TQVXSQLUnion> parsed_;
  mutable bool parse_not_kept_ = false;
  // The copy of the parse that keeping it gave, which the first build (the correlation check)
  // takes instead of taking a second copy (or parsing the text again).
  mutable std::unique_ptr<TQVXSQLUnion> first_copy_;
  // The statement built to learn that it reads no enclosing row, holding that tree for the
  // first run (BindsWithNoRowInReach).
  std::unique_ptr<TQVXSQLUnion> checked_;
  bool scope_tree_run_ = false;
  std::vector<std::unique_ptr<TQVXVariant>> row_values_;
  // The run whose result's value value_ holds, for an uncorrelated scalar subquery (0: none).
  int32_t value_read_run_ = 0;
  TQVXVariant last_probe_;
  int last_result_ = 0;
  bool cache_valid_ = false;
  bool described_ = false;
  TQVXFieldType data_type_ = qftNone;
  int32_t data_size_ = 0;
  // The correlated subquery's cache (see above) and the key of the outer row's values.
  bool cache_decided_ = false;
  std::unique_ptr<TQVXSubqueryResultCache> cache_;
  TQVXOuterColumnKey outer_key_;
  std::string key_;
  std::string asked_key_;
  // The statement's text for the answers kept across statements (see above); empty where they
  // are not kept. binding_: Binding() for the outer columns' names of binding_version_.
  std::string answers_text_;
  std::string binding_;
  uint64_t binding_version_ = UINT64_MAX;
  int32_t kept_answer_hits_ = 0;
  // The uncorrelated result's values (see above), for the run they were read from; whether that
  // run's column holds a null, once read.
  // The answer of the last run whose rows were read as the tree made them, and how many runs
  // were; the values of one row of the stream, by link.
  TQVXSubqueryResultCache::TEntry streamed_;
  bool streamed_second_row_ = false;
  // A streamed value was not one the result table keeps as it is: the node stores its results.
  bool stream_refused_ = false;
  int32_t streamed_runs_ = 0;
  // How many streamed runs counted their rows in one search of the table.
  int32_t counted_runs_ = 0;
  // Runs whose value set read its table's records in one search (SearchValueSetRows).
  int32_t searched_runs_ = 0;
  // statement_ holds a tree that may run again (see above), built over kept_row_ while its
  // enclosing rows lent kept_buffers_; how many runs ran a kept tree again.
  bool tree_kept_ = false;
  TQVXColumnSource* kept_row_ = nullptr;
  std::vector<const uint8_t*> kept_buffers_;
  std::vector<const uint8_t*> lent_buffers_;
  int32_t kept_tree_runs_ = 0;
  std::vector<std::unique_ptr<TQVXVariant>> stream_row_;
  std::unique_ptr<TQVXSubqueryValueSet> value_set_;
  int32_t value_set_run_ = 0;
  // The last run read its values into value_set_ as the tree made them, stored none; the values
  // beside the set, searched for a probe it is unsure of as the result would be. Each is a number
  // of the column's own type and size, so their bytes are kept back to back (the nulls only
  // counted), and the column searched is made of them only when a probe needs it.
  bool value_set_streamed_ = false;
  struct TStreamedValues {
    TQVXFieldType FieldType = qftNone;
    TQVXBaseDataType Stored = bdtNone;
    int32_t Size = 0;
    std::string Bytes;
    bool HasNull = false;
  };
  TStreamedValues streamed_values_;
  std::unique_ptr<TQVXKeptColumn> streamed_column_;
  int32_t null_read_run_ = 0;
  bool result_has_null_ = false;
  // The keyed pass (see above) for the rows the node is bound to.
  bool keyed_decided_ = false;
  TQVXKeyedForm keyed_form_ = TQVXKeyedForm::Exists;
  std::unique_ptr<TQVXSubqueryKeyedPass> keyed_;
};

}  // namespace qvx
