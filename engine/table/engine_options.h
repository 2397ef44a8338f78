#pragma once
// TQVXEngineOptions: the engine's switches and limits, in one place. Every fast path of the
// engine has its switch here, so that a test can turn it off and meet the general way as well
// (the differential tests against SQLite run each statement both ways), and every limit and cache
// size of the engine lives here with its default. The engine context (TQVXEngineHooks) lends the
// options to the layers; a context that names none runs with the defaults below. Each limit is
// read where it is used, at the time it is used: a test that changes one between two statements
// sees the next statement keep to it. The caches these limits bound let go of what they keep when
// the change stamp of the engine's databases moves (change_stamp.h).

#include <cstddef>
#include <cstdint>

namespace qvx {

struct TQVXEngineHooks;

struct TQVXEngineOptions {
  // A correlated subquery answers from what it gave before for the same values of the outer
  // columns it reads, instead of running again (TQVXSubqueryResultCache).
  bool SubqueryResultCache = true;
  // The bytes one subquery's answers may take in one run of its statement; past them the
  // subquery runs again for every outer value it has not kept.
  int64_t SubqueryResultCacheBytes = int64_t{4} * 1024 * 1024;
  // Such a subquery whose operator tree is kept from one outer row to the next (SubqueryTreeKept:
  // one base table, no subquery inside) also answers from what the same text gave in the
  // statements before, for the same values of the same outer columns, while the table it reads
  // stands as it was (its generation, session, index and count of commits and rollbacks, and no
  // definition changed); never for a table another process shares (TQVXKeptSubqueryAnswers). Off,
  // each statement's subqueries answer from their own runs.
  bool SubqueryAnswersKept = true;
  // The bytes the answers kept across statements may take, for all subqueries of one database
  // together; an answer that would pass them drops every one kept before.
  int64_t KeptSubqueryAnswerBytes = int64_t{256} * 1024;
  // A FROM list of commas is joined in an order that links each table to those before it, where
  // the written order would make a cross product that the WHERE's equalities could spare
  // (join_order.h); off, the tables are joined in the written order.
  bool JoinReorder = true;
  // A join that reads its other side by key takes the rows of a join below it as that join
  // makes them, the chain of keyed joins passing each row up without storing it
  // (TQVXAOJoin::ReadsLeftAsStream); off, each join below stores its rows in a result table.
  bool JoinPipeline = true;
  // A restricted cursor's steps keep the search plan of the step before when it reads the
  // records in the cursor's order, and go on from where it stood in the cursor's index
  // (TQVXKeptCursorScan); off, every step plans its search anew.
  bool KeptCursorScan = true;
  // A cursor keeps the record page its last read of a disk table stood on for its next read
  // (TQVXCursor's page hold, used by TQVXTableData::FetchCursorRecord and by the steps of its
  // kept search plan), so that a walk takes each page from the page manager once instead of once
  // per record; off, each read takes its page anew and gives it back.
  bool CursorRecordPageHeld = true;
  // A restricted cursor's step takes the record its kept search plan read in physical order to
  // find the hit from that read, instead of reading the record again (TQVXTableData::
  // FetchCursorRecord); off, the hit is read again.
  bool SearchHitReadOnce = true;
  // An uncorrelated subquery under IN, NOT IN, = ANY or <> ALL answers each probe from its
  // result's values hashed once per run (TQVXSubqueryValueSet); off, each probe searches the
  // result's cursor.
  bool SubqueryValueSet = true;
  // A copy into a new table of the source's very layout (a backup, a table copy) takes the
  // source's stored records as they are, their BLOB values copied beside them, and fills every
  // index afterwards from the sorted keys, the unique ones too, since the source's unique
  // indexes already hold those keys (TQVXStoredRecordCopy); off, each row is posted as a record
  // buffer with its checks.
  bool StoredRecordCopy = true;
  // A correlated subquery of one table whose only ties to the enclosing row are equalities of
  // its columns with outer values runs once per run of the statement without them, and answers
  // EXISTS, IN and COUNT(*) for each outer row from its rows hashed by those columns
  // (TQVXSubqueryKeyedAnswers); off, it runs per distinct outer value.
  bool SubqueryKeyedAnswers = true;
  // Such a subquery's one run, for EXISTS or COUNT(*) over number keys, hashes its rows by key as
  // its operator tree makes them, where the tree streams them (TQVXResultStreamReader), instead
  // of storing them in a result table and reading them back; off, the rows are stored.
  bool SubqueryKeyedPassStreamed = true;
  // Where that tree is one base table, or a projection over one without a condition of its own,
  // the keys are read off the table's qualifying records in one search of the table
  // (TQVXTableData::VisitQualifyingRecords) instead of stepping the tree row by row; off, the rows
  // are stepped.
  bool SubqueryKeyedPassSearched = true;
  // A correlated scalar, row or EXISTS subquery reads its answer off the operator tree as the
  // tree makes its rows, where the root need not store them (TQVXAO::SetReadOnce); off, every
  // run stores its rows in a result table and reads them back.
  bool SubqueryStream = true;
  // A correlated subquery whose operator tree is one base table, or an aggregate without GROUP BY
  // or a projection over one, keeps that tree (and its open table) from one outer row to the
  // next within a run of its statement, and runs it again with the conditions reading the new
  // row (TQVXSQLCursorCommand::ExecuteAgain); off, every outer row builds and opens a tree anew.
  bool SubqueryTreeKept = true;
  // A query prepared by its user keeps its operator tree from one run to the next where the tree
  // is a projection that stores the rows of one base table (its ORDER BY sorted on the way): the
  // next run with new parameter values plans the table's search anew, empties the result table
  // and stores the rows again, instead of parsing, building and opening a tree anew
  // (TQVXSQLCursorCommand::RunTreeAgain); off, every run builds its tree.
  bool PreparedTreeKept = true;
  // The same for a tree that is TOP over one base table (its range applied again at each run) or
  // a grouping of one base table's rows (its groups found and aggregated anew at each run); off,
  // such trees build anew at every run.
  bool PreparedTreeKeptTopAndGroups = true;
  // The same for a tree that is an inner join of base tables (or of such joins), each join
  // pairing its children's rows anew at each run; off, such trees build anew at every run.
  bool PreparedTreeKeptJoins = true;
  // Such a query, closing while its kept tree is to fill the same result table again in place,
  // parks its cursor over that table with the table (TQVXDataSet::ParkReader) and reads the next
  // run's rows through it again, instead of making, opening and closing a cursor at every run;
  // off, every open makes its reader anew.
  bool ResultReaderKept = true;
  // The writer that filled a temporary result table of an operator's own (its buffers and where
  // each field lies in a row) stays with the table for the next fill of the same table, a kept
  // tree's run again; off, every fill makes its writer anew.
  bool ResultRowWriterKept = true;
  // Such a kept tree whose base table's WHERE fixes the first columns of one of its indexes by
  // equalities reads the rows of that key from the index and the record pages in one go at each
  // run, tests the WHERE on them and shows them in the order of their records
  // (TQVXRefillKeyRead); off, each run plans the table's search and steps its rows.
  bool PreparedTreeKeyRead = true;
  // A statement whose tree is a projection storing the rows of one base table reads them, at its
  // first fill, by the key the table's WHERE fixes in the same way (TQVXRefillKeyRead), instead of
  // planning the table's search, filling its bitmap and stepping its rows; off, the table is
  // searched and stepped.
  bool StatementKeyRead = true;
  // A base table stepped from its first row by the operator above it (a grouping, TOP, a
  // join's driving side, a projection, a subquery's run for an outer row) whose WHERE fixes the
  // first columns of one of its indexes, as above, reads the rows of that key in one go
  // (TQVXRefillKeyRead) and lends them to its operator one by one, tested against the WHERE and
  // in the order its stepping would show them; and these reads, the two above among them, also
  // read a range of an index: equalities on its first columns followed by a range (>, >=, <, <=,
  // BETWEEN with whole-number bounds) on the next whole-number column, or such a range on its
  // first column alone. Off, such a table plans its search and steps its rows, and the reads
  // above read keys only.
  bool TableKeyRowsLent = true;
  // Such a read keeps its cursor over the index, its key seek and its room for rows with the base
  // table while the table stays open for the statements that follow (a kept query table): the next
  // statement's read of the same index takes them instead of opening a cursor of its own anew;
  // off, each read opens its cursor and lets it go with the statement.
  bool KeyReadKeptWithTable = true;
  // Such a read of one key whose WHERE is nothing but equalities of whole-number key columns
  // with values the columns hold exactly (SampleID = :SampleID over an index on SampleID) takes
  // the key's rows as the WHERE's answer; off, the WHERE is tested on each row the key holds.
  bool KeyReadTrustsKey = true;
  // A correlated subquery's run asks the enclosing operator for each outer column it reads
  // once and answers every later read in that run from the value kept (the enclosing row
  // stands still while the statement runs for it); off, each inner row's condition asks the
  // enclosing operator again.
  bool SubqueryOuterValuesHeld = true;
  // Within such a run, a column reference that read an outer column through the hold keeps the
  // value it read and gives it again at every later read of the run, without asking the row
  // (TQVXRowHold); off, each read asks the row, which answers from its hold.
  bool OuterValuesKeptByReferences = true;
  // A base table's WHERE of comparisons between its number columns and constants, columns of an
  // enclosing row or its other number columns, IN lists and BETWEEN over such values, under any
  // tree of AND, OR and NOT, is tested on each record's bytes (TQVXRecordBytesComparison), the
  // values of the others asked of their nodes; a null or a pair of values the comparison would
  // not take as two plain numbers leaves the record to the expression's nodes. Off, every record
  // goes through the nodes.
  bool RecordBytesTested = true;
  // That test also takes the table's 8-bit text columns: compared with a text of the same type
  // by the collation, as the comparison node compares two such texts, and matched by LIKE
  // without ESCAPE, the pattern compiled once as the LIKE node compiles it; a text against
  // another type, a null subject of LIKE or a partial key still leaves the record to the nodes.
  // Off, a tree with any text term goes wholly through the nodes.
  bool RecordTextsTested = true;
  // UNION, INTERSECT and EXCEPT without ALL pass over a row equal to the one they gave last as
  // they merge their ordered sides, so that their result table needs no unique index to drop
  // the repeats within one side (TQVXAOUnion); off, the unique index drops them.
  bool SetMergeDropsRepeats = true;
  // A set operation's side that is itself an ordered merge (not UNION ALL) and stored its rows in
  // the order it made them is read in that order where the merge above needs it (a leading part
  // of its pairs), instead of through a temporary index made over its result table
  // (TQVXAOUnion::RowsStoredInMergeOrder); off, every such side gets the index.
  bool SetMergeOrderKept = true;
  // A set operation reads the fields of a side that is a base table read in place (a block
  // `SELECT a FROM t WHERE ...`) by their numbers, so the table shows its select list through no
  // projection (which reopens its data set, and keeps it from the kept query tables); off, the
  // table shows the block's select list.
  bool SetSideTableUnprojected = true;
  // A set operation that is a side of another one in a query's statement takes its temporary
  // result table from the query's keeper of result tables and hands it back when it goes, as the
  // statement's root does (KeptResultTables bounds them); off, it creates and drops its own.
  bool KeptSetSideResultTables = true;
  // A set operation that is a side of another one hands its rows to that one as its merge makes
  // them, instead of storing them in a result table first that the one above reads again: where
  // it needs no table of its own (no DISTINCT by a unique index, no ORDER BY or INTO), both of
  // its sides give each column in one type (so that no value changes on the way into a table),
  // the one above pairs their columns by position and, where it merges, its order is the leading
  // part of the side's own (TQVXAOUnion::RowsStoredInMergeOrder); off, every such side stores
  // its rows.
  bool SetSidesStreamed = true;
  // A UNION ALL that is a side of a merge in order (UNION without ALL, INTERSECT, EXCEPT) above
  // it, each of its sides a base table read in place or a set operation showing only its pairs,
  // their columns paired by position in one type that compares as stored, merges its two ordered
  // sides as well, keeping every row (ties left first), so that it hands its rows up in the order
  // of its pairs (SetSidesStreamed) instead of concatenating them into a result table that the
  // merge above orders by a temporary index (TQVXAOUnion); off, such a side concatenates.
  bool SetAllSideMerged = true;
  // A side of a set operation that is a base table read in place, of at most
  // SetSideSortedRecordLimit records, is read in one search of its table (its WHERE tested as the
  // records are read, TQVXTableData::VisitQualifyingRecords) and, for a merge (UNION without ALL,
  // INTERSECT, EXCEPT), its rows sorted in memory by the pairs (TQVXSetSideRows), instead of being
  // searched for its first row and stepped row by row (along an index of its pairs for a merge);
  // a search that cannot visit the records so leaves the side to its data set. Off, every such
  // side is stepped.
  bool SetSideRowsSorted = true;
  // The records of a table read so: the pairs of its qualifying rows are kept in memory.
  int64_t SetSideSortedRecordLimit = 4096;
  // A subquery's statement (a scalar, EXISTS or IN subquery run by its expression) takes its
  // temporary result table from the query's keeper of result tables and hands it back when its
  // tree goes, as the statement's root does (KeptResultTables bounds them); off, it creates and
  // drops its own at every run.
  bool KeptSubqueryResultTables = true;
  // A subquery's statement (a scalar, EXISTS or IN subquery run by its expression, reading only)
  // takes the base tables its blocks read from those the query's database component keeps open
  // in its session, and hands them back when its tree goes, as a query's own blocks do
  // (KeptQueryTables bounds them, and 0 keeps none here either); off, it opens and closes its
  // tables at every build.
  bool KeptSubqueryTables = true;
  // A join's side read into memory for a hash join takes its table's records a page at a time,
  // tests the table's row condition on them and keeps them as they lie, where the table's own
  // order gives each key's rows in the order the join reads them, or gives it once the rows are
  // put in the order of their record ids, as an index of exactly the key columns keeps a key's
  // rows (TQVXTableRowScan); a side keyed by a unique index of exactly its key columns is then
  // left in its table's order, no index set for it. Off, the side's data set is stepped row by
  // row in the index's order.
  bool HashJoinRowScan = true;
  // A join that reads its other side by key in runs (TQVXKeySeek), driven by an operator other
  // than a base table, takes the rows it read for a key again for the next driving row of the
  // very same key, while the table's records stand as they were, instead of reading them from
  // the index and the record pages anew; off, every driving row reads its key's rows.
  bool JoinKeyRunsKept = true;
  // A subquery that reads no enclosing row where none is in reach, and whose text qualifies no
  // column name, is known to read none wherever it stands: whether it reads the enclosing row,
  // and whether an operator can evaluate it, is answered without building its operator tree to
  // probe its names (TQVXExprNodeSubquery); off, each such question builds the tree.
  bool SubqueryScopeFromText = true;
  // An uncorrelated subquery of one SELECT over one base table, in a statement that only reads a
  // database no other process shares, runs at its first run the operator tree that was built to
  // learn that it reads no enclosing row, instead of building a second one
  // (TQVXExprNodeSubquery); off, the first run builds its own tree.
  bool SubqueryScopeTreeRun = true;
  // An uncorrelated subquery whose value set is made (SubqueryValueSet) hashes its first column's
  // values as its operator tree makes the rows, where they are numbers of the column's own type,
  // instead of storing the rows in a result table and reading them back; off, the rows are stored.
  bool SubqueryValueSetStreamed = true;
  // A streamed value set whose operator tree is one base table takes the table's qualifying
  // records in one search of the table (TQVXTableData::VisitQualifyingRecords), an index walk
  // between keys of its conditions among them, and reads the column off each record, instead of
  // stepping the table's data set row by row; off, the rows are stepped.
  bool SubqueryValueSetSearched = true;
  // A column reference that reads an operator's row (an outer column of a correlated subquery,
  // a condition or select-list expression over a join or a grouped row) takes a value that comes
  // from a table's row in place, lent from that row's bytes, as a reference bound to a table's
  // record buffer reads it; the expression uses it before the operator moves on (TQVXAO::
  // GetColumnValue). Off, every such read copies the value out.
  bool OperatorColumnsLent = true;
  // A column that an operator passes up from a table below it (an outer column of a correlated
  // subquery over a join, a condition over a join's row) is read by the way down the operators'
  // links that one walk found, kept until a link on that way changes (TQVXAO::GetFieldValue);
  // off, every read walks the links.
  bool OperatorColumnRoutes = true;
  // The first column a correlated subquery's cache keeps per outer value (TQVXKeptColumn) answers
  // IN from its values hashed as a value set (SubqueryValueSetBytes bounds them), where their kind
  // is one the set keys surely; off, every value asked searches the kept values one by one.
  bool KeptColumnValueSet = true;
  // An aggregate without GROUP BY over one base table, whose aggregates are COUNT(*) or read a
  // column of the table as it is, accumulates them in one search of the table that hands each
  // qualifying record over (TQVXTableData::VisitQualifyingRecords), where that search reads the
  // records in the cursor's order; off, the table's data set is stepped row by row (COUNT(*)
  // alone counts a bitmap of the records that pass).
  bool AggregateSearchWalk = true;
  // That walk keeps a MIN or MAX over an integer column as the number read off each record's
  // bytes and hands the extreme value to the aggregate once the walk ends, instead of handing it
  // every value to compare as it compares values; off, every value goes to the aggregate.
  bool SearchWalkExtremesAsNumbers = true;
  // A correlated EXISTS whose answer is read as its tree makes its rows, over a projection of one
  // base table whose columns are constants or the table's fields, counts the rows in one search
  // of the table (TQVXAOTableExpr::CountRowsBySearch) instead of stepping the table's data set
  // row by row; off, the rows are stepped.
  bool StreamedRowsCounted = true;
  // A cursor's walk over its table that hands every qualifying record over
  // (TQVXTableData::VisitQualifyingRecords), made again while the table and every session's view
  // of its pages stand as they stood (a correlated subquery's kept tree walks it for every outer
  // row), copies the records its earlier walk held (TQVXHeldWalkRecords, at most
  // HeldWalkRecordBytes) into its buffer instead of fetching them from the pages; off, every walk
  // fetches them.
  bool HeldWalkRecords = true;
  // A walk over the records held tests their bytes (RecordBytesTested) with each value that is no
  // column of the record (a constant, a column of an enclosing row) asked of its node once per
  // walk, at the first record that reads it, and held for the records after
  // (TQVXRecordCondition::BeginWalk); each record is tested where it is held and copied only when
  // it passes. Off, every record's test asks the nodes of those values.
  bool WalkTestValuesHeld = true;
  // The keeper of result tables (TQVXResultTableKeeper) keeps a table whose data set showed the
  // statement's select list under its names (a projection), and a result that shows its columns
  // so only takes a kept table whose columns differ from its own only by their stored names (the
  // drawn names of computed columns, new at every statement); the data set's fields are kept for
  // a run that shows the same. Off, only a plain table of the very same columns is kept.
  bool KeptResultTablesProjected = true;
  // DISTINCT (and a set operation's repeats that its merge does not pass over) stored in a
  // temporary result without an ORDER BY of its own holds its rows in memory, sorts them by the
  // distinct columns as the unique index would compare their keys, keeps the first row of each key
  // and stores those in the order they came, the result getting no unique index
  // (TQVXResultRowSorter::FirstOfEachKey). Rows the sort cannot key (BLOB columns, texts an index
  // would cut) or more than SortBytesInMemory go to a result keyed by the unique index as before.
  // Off, the unique index checks every row as it is stored.
  bool DistinctInMemory = true;
  // The rows a fill stores in a temporary result table of its operator's own without a unique
  // index (no DISTINCT) are held in memory, up to ResultRowsAppendBytes of them, and added to the
  // table in one go (TQVXResultRowWriter::HoldRowsUpTo), as a sorted result's rows are: a table
  // without indexes takes them without a post through its cursor per row. A table that refuses
  // them (an index, large objects, a counter field) takes them one at a time. Off, every row is
  // posted as it is made.
  bool ResultRowsAppended = true;
  // Few enough that the held rows' room comes from the heap's reused memory.
  size_t ResultRowsAppendBytes = 32 * 1024;
  // DISTINCT held in memory whose columns are all whole numbers (dates and times among them, no
  // logical) keeps the first row of each key as a hash of the keys' bytes finds them, the bytes of
  // a null column cleared first: there two keys compare equal exactly when their bytes are equal,
  // so the sort of the remaining keys that finds equal keys of other bytes is left out. Off, they
  // are sorted as for any other key.
  bool DistinctNumbersByBytes = true;
  // GROUP BY held in a table of groups in memory whose group columns are fixed-width numbers
  // (whole numbers, dates, times, Doubles; one type per column, nulls as one group) finds each
  // row's group by its key's numbers hashed in place (TQVXNumberGroupKeys) and sorts the groups
  // by those numbers at the end, instead of comparing the key's values through an ordered index
  // of the groups. The first key that does not fit (a text, another type in a column) sends the
  // fill to the ordered index for the rest of its rows. Off, the ordered index from the first row.
  bool GroupKeysHashed = true;
  // TOP n [, m] straight over one table whose ORDER BY none of its indexes serves sorts the
  // table's qualifying rows in memory and stores the first ones (TQVXAOSQLTopRowCount), instead of
  // a temporary index over every record of the table that the rows are then read along. Where
  // the sort would hold more than TopRowsSortedRecordLimit rows at once (there the index's build
  // costs less a row than sorting the rows out), the sort cannot key the rows (BLOB columns, texts
  // an index would cut) or the rows it holds with their keys could pass SortBytesInMemory, the
  // temporary index serves as before. Off, always the index.
  bool TopRowsSortedInMemory = true;
  int64_t TopRowsSortedRecordLimit = 4096;
  // That sort keeps only the n + m - 1 rows up to the range's end: once its sorter holds twice
  // as many it keeps the first of them in order and drops the rest, and a later row that does not
  // go before the last one kept is dropped as it comes (TQVXResultRowSorter::KeepFirstOnly). Off,
  // the sorter holds every qualifying row.
  bool TopRowsSortBounded = true;
  // And a table that can be read in one search (its own order, no BLOB field, not shared with
  // another process, every ORDER BY column a field of the table) is read so for that sort, each
  // record keyed as it is read and kept in a heap of the n + m - 1 rows only where it goes before
  // the last of them (TQVXTopRowsScan), instead of each record stepped and copied into the
  // sorter; the rows kept are then stored in order. TopRowsSortedRecordLimit and
  // SortBytesInMemory are then measured against twice those rows, not the table's records. Off,
  // the table is stepped.
  bool TopRowsScanned = true;
  // TOP n [, m] straight over an operator that sorts its rows in memory for its own ORDER BY (a
  // join, a grouping) has it sort only as far as TOP reads, the first n + m - 1 rows in place
  // (the same rows, ties in the order they came), and store only those, instead of sorting and
  // storing every row. Where TOP has a condition or DISTINCT of its own, or the rows pass what
  // the sort may hold in memory, every row is stored as before. Off, every row.
  bool TopRowsOfSortedChild = true;
  // An index built over a table's records (a temporary index for an order or a join, CREATE
  // INDEX) whose key is one whole-number column sorts its gathered keys by the numbers drawn out
  // of them once, the key's rank and then the record id's, instead of comparing two entries in
  // place at every step (TQVXOrderedEntries::Sorted); the same order. Off, the entries are compared.
  bool IndexBuildNumberSort = true;
  // A restricted cursor's first step whose search finds no index condition to walk, where its
  // WHERE gives index walks that together reach every record it can pass (an IN list or BETWEEN
  // of constants over an indexed number column, a comparison with one, an AND of which one term
  // gives walks, an OR whose every term does), reads the records of those walks, tests each
  // against the whole condition and marks those that pass in the cursor's bitmap in its order,
  // which serves its next steps (TQVXTableSearch's index union), instead of reading every record
  // of the table; where the walks reach more than a table's records over IndexUnionHitCost, the
  // table is read. Off, the table is read.
  bool IndexUnion = true;
  // What a record found by an index union costs beside a record read by a scan of the table in
  // the cursor's order: its walk's step, its read, its place in the cursor's order and the step
  // through the bitmap.
  int32_t IndexUnionHitCost = 3;
  // The base tables under a join of paired columns, and under a nested-loop join, are not
  // searched for their first row when they open: the join steps its driving table to its first row
  // when it is first read, and reads its other side by key, from the table's records or from its
  // first row at each driving row, so that first search served no one.
  // Off, every base table is stood on its first row as it opens.
  bool JoinTablesOpenUnpositioned = true;
  // A join's side read whole into a hash table from its table's records, with no WHERE of the
  // statement's own on them, leaves the hash table with its table when the statement is done
  // with it (at most KeptJoinHashBytes of rows), and the next statement that reads the table
  // alike (the same key columns, the same order of a key's rows) takes it instead of reading the
  // records again, while they stand as they were (their generation, which every change,
  // rollback and reload moves on); never on a table another process shares. Off, every statement
  // reads the side anew.
  bool JoinHashKeptWithTable = true;

  // The rows of the inner side of an equality join that a hash table is built over: the lookup
  // tables of a vessel and tables of a few thousand rows, whose records a hash table holds in a
  // megabyte or two. A larger inner side is read by key or in a loop; 0 builds none.
  int32_t HashJoinRowLimit = 4096;
  // A hash join's scanned side driven by a join (whose rows are not counted before it runs) and
  // keyed by a unique or primary index of exactly its key columns is read whole into memory,
  // rather than by key, where its table has no more rows than this: a table of a page or so is
  // read whole for about what a couple of key reads cost, and the side read so is kept with its
  // table (JoinHashKeptWithTable). Only in the statement's own joins (not in a subquery's, run
  // once per enclosing row) and where HashJoinRowScan holds. 0 reads such a side by key.
  int32_t HashJoinUniqueSideRows = 32;
  // A join read by key, from memory or in a nested loop whose driving side is a base table read in its own
  // order (no index or range set for it, no distinct stepping) reads that table's rows in one go from its
  // records a page at a time and tests its WHERE on them (TQVXTableRowScan), where it has no more
  // records than this, instead of stepping its data set row by row; a larger table, and one the
  // scan refuses (a filter, large objects, the MEMORY and TEMP engines), is stepped. 0 steps every
  // driving table.
  int32_t JoinDrivingRowScanRows = 64;
  // A nested-loop join (every pair of rows compared) whose scanned side is a base table read in
  // its own order (no index or range set for it, no distinct stepping) reads that table's rows in
  // one go from its records at the start of each pass and tests its WHERE on them
  // (TQVXTableRowScan), where it has no more records than this, and steps the kept rows for each
  // driving row instead of stepping the table's data set from its first row again: the side is
  // read once per pass rather than once per driving row, and its rows of a few thousand take a
  // few hundred kilobytes. A larger table, and one the scan refuses (a filter, large objects, the
  // MEMORY and TEMP engines), is stepped. 0 steps every scanned side.
  int32_t NestedLoopRowScanRows = 4096;
  // A statement's projection of one base table read in its own order (no index or range set for
  // it, no distinct stepping), whose WHERE fixes no index's leading columns for a read by key,
  // reads that table's rows in one go from its records a page at a time and tests its WHERE on
  // them (TQVXTableRowScan), where it has no more records than this, and stores each row that
  // passes from the bytes read instead of planning a search and stepping the table's data set row
  // by row. A larger table (whose WHERE an index may serve), and one the scan refuses (a filter,
  // large objects, the MEMORY and TEMP engines), is stepped. TOP straight over the table reads it
  // alike. 0 steps every such table.
  int32_t ProjectionRowScanRows = 256;
  // A nested-loop join (CROSS or INNER) under TOP whose ORDER BY names columns of one side's base
  // table, then columns of the other's, each run covering its table's primary key, puts the first
  // side's table in the order of its run and the other's in the order of its own, and drives by the
  // first: its rows then come in the ORDER BY's order, which no two rows share, and the fill stops
  // after the rows TOP keeps instead of comparing every pair and sorting them all. Off, every pair
  // is compared and the rows sorted.
  bool NestedLoopOrderedForTop = true;
  // The emptied result tables a database keeps for the next runs of its queries: the results
  // of a few queries that take turns. 0 keeps none.
  size_t KeptResultTables = 8;
  // What a sort of result rows leaves kept for the next: the rows and arrays of some ten
  // thousand rows.
  size_t KeptSortBytes = size_t{4} << 20;
  // What the rows of one sort in memory and their keys may take before the sort is left to a
  // temporary index, which spills to its pages: the bound an index build gathers its keys within.
  size_t SortBytesInMemory = size_t{64} << 20;
  // Below this many rows a sort by one whole-number column compares instead of running radix
  // passes, which clear and scan their buckets whatever the row count.
  size_t RadixSortMinRows = 1024;
  // The tables the INSERT texts of one transaction keep open in their session: a run of INSERT
  // texts seldom writes to more. 0 keeps none.
  size_t HeldInsertTargets = 4;
  // The base tables that the queries of a database component keep open in its session between
  // their runs, on a database file that no other process opens: the tables of a database or two,
  // as the queries of a program take turns over all of them. A kept table holds some 3 KB (its
  // component, fields, cursor and buffers; the table's definitions stay loaded once read anyway).
  // 0 keeps none.
  size_t KeptQueryTables = 64;
  // The table definitions the process keeps by their stored bytes: enough for the tables of a
  // few databases; an entry is a few kilobytes.
  size_t KeptTableDefinitions = 64;
  // The bytes a scan of a table's record pages reads from the file in one read: few enough that
  // the buffer comes from the heap's reused memory instead of a fresh mapping at every table.
  int32_t RecordReadAheadBytes = 64 * 1024;
  // The clean pages a database file's page cache keeps at most (fewer where the engine's memory
  // is short), shared by the sessions of the file.
  int32_t PageCacheCapacity = 1000;
  // The page buffers a database file takes from the heap before its page pool maps blocks of
  // them: a small database's pages never take a block of their own.
  int32_t PageHeapBuffersFirst = 256;
  // The bytes one subquery's hashed values may take; a result past them is searched instead.
  int64_t SubqueryValueSetBytes = int64_t{4} * 1024 * 1024;
  // The bytes one subquery's keyed rows may take; past them it runs per distinct outer value.
  int64_t SubqueryKeyedAnswerBytes = int64_t{4} * 1024 * 1024;
  // The bytes of records one cursor's walks may hold (HeldWalkRecords): a small table's, walked
  // again for every outer row; a larger table is fetched at every walk.
  int64_t HeldWalkRecordBytes = 64 * 1024;
  // The room for rows a statement's read by key may keep with its table for the next statement
  // (KeyReadKeptWithTable); a read that grew past it gives its room back.
  size_t KeptKeyReadRowBytes = 64 * 1024;
  // The rows the hash tables kept with a table for the next statements may hold together, one
  // for each way the table is read (JoinHashKeptWithTable): a lookup table of a few hundred rows;
  // a larger one is read anew, and the first kept give way to the last.
  size_t KeptJoinHashBytes = 64 * 1024;
};

// The options a context lends, or the defaults when it lends none (or there is no context).
const TQVXEngineOptions& EngineOptionsOf(const TQVXEngineHooks* hooks);

}  // namespace qvx
