#pragma once
// The plan text of a SELECT's operator tree, for tests and benchmarks (no statement shows it):
// one operator a line, indented by its depth under the root, with the way it took when it ran
// (TQVXPlanNote), e.g.
//   Join(key probe: b.SampleID = a.SampleID)
//     Table(SampleData a: index ByEngineHours range EngineID =)
//     Table(MeasuredData b: scan)
// The strategies are the ones the last run took: the text is read after the statement ran (or
// its query opened). An operator that has not run shows its kind alone.

#include <string>

#include "engine/executor/plan_note.h"

namespace qvx {

class TQVXAO;
class TQVXQuery;

// The tree under root, a line per operator, each ending in a newline.
std::string PlanText(const TQVXAO& root);
// The plan text of the statement the query ran last; empty when it ran none that builds an
// operator tree (a change, a DDL statement) or is closed and unprepared.
std::string PlanText(const TQVXQuery& query);
// The name the plan text gives a strategy and a sort ("key probe", "radix", ...); "" for none.
const char* StrategyName(TQVXPlanStrategy strategy);
const char* SortName(TQVXPlanSort sort);

}  // namespace qvx
