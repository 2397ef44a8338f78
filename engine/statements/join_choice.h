#pragma once
// MakeJoinOperator: the join operator a SELECT block puts over two operators of its FROM tree,
// with its strategy chosen from what planning knows: the join kind, the types of the paired
// columns, the scanned side (Right, Left for RIGHT) with its table and the order or range set on
// it, and the engine options' switches and limits, which the join keeps.
// No pairs (CROSS), or a pair of different type families: every pair of rows compared
// (TQVXAONestedLoopJoin). Pairs of one family each: both sides merged in key order
// (TQVXAOMergeJoin), unless the join is INNER, LEFT or RIGHT, every pair numbers or dates of one
// base type and the scanned side a base table in its own order: then read by key
// (TQVXAOKeyProbeJoin), or, where every pair is of whole numbers and HashJoinRowLimit lets any
// side into memory, read into memory when it proves small (TQVXAOHashJoin). What only the run or
// a walk of the columns can confirm (the side's rows, an index that serves, a driving column that
// is a table field, no BLOB column on the scanned side) each strategy confirms itself as it opens,
// falling back to the one it derives from.
// The pairs are named (ON a.x = b.y, USING; NATURAL pairs the names the children share) or bound
// to the join's links where the statement was planned (TQVXAOJoin::TLinkPair). Named pairs are
// found here once, as the join's own search finds them, and handed to the join with the answer
// whether its scanned side may be read by key; the join raises 10330-10334 for pairs it cannot
// make.

#include <memory>
#include <span>

#include "engine/executor/ao_join.h"
#include "engine/table/engine_options.h"

namespace qvx {

std::unique_ptr<TQVXAOJoin> MakeJoinOperator(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right,
                                             TQVXJoinKind kind, bool natural, const TQVXFields& fields1,
                                             const TQVXFields& fields2,
                                             std::unique_ptr<TQVXExpression> on_condition,
                                             const TQVXEngineOptions& options = TQVXEngineOptions());
std::unique_ptr<TQVXAOJoin> MakeJoinOperator(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right,
                                             std::span<const TQVXAOJoin::TLinkPair> pairs,
                                             const TQVXEngineOptions& options = TQVXEngineOptions());

}  // namespace qvx
