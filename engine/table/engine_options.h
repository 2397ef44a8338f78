#pragma once
// TQVXEngineOptions: the engine's switches and limits, in one place. Every fast path of the
// engine has its switch here, so that a test can turn it off and meet the general way as well
// (the differential tests against SQLite run each statement both ways), and every limit of the
// engine lives here with its default. The engine context (TQVXEngineHooks) lends the options to
// the layers; a context that names none runs with the defaults below.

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
  // An uncorrelated subquery under IN, NOT IN, = ANY or <> ALL answers each probe from its
  // result's values hashed once per run (TQVXSubqueryValueSet); off, each probe searches the
  // result's cursor.
  bool SubqueryValueSet = true;
  // The bytes one subquery's hashed values may take; a result past them is searched instead.
  int64_t SubqueryValueSetBytes = int64_t{4} * 1024 * 1024;
};

// The options a context lends, or the defaults when it lends none (or there is no context).
const TQVXEngineOptions& EngineOptionsOf(const TQVXEngineHooks* hooks);

}  // namespace qvx
