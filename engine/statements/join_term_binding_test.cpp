// The binding of a FROM list's equalities against the search it replaces: joined in a given
// order, each join looked for its equalities through its two sides by name. Bound once, the
// same terms must join the same columns at the same steps, leave the same terms behind, keep the
// same columns visible and raise the same errors; where it cannot be sure of that, it binds
// nothing.

#include "engine/executor/join_term_binding.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/executor/ao_join.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/statements/join_choice.h"
#include "engine/statements/testing/operator_test_support.h"

namespace qvx::testing {
namespace {

// What joining the items left behind: each join's pairs as the plan names them and its columns'
// names and visibility (top join first), the column equalities left in the condition, the error.
struct JoinOutcome {
  std::vector<std::string> joins;
  std::vector<std::string> left_terms;
  std::optional<int> error;
  bool operator==(const JoinOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const JoinOutcome& outcome) {
  for (const std::string& join : outcome.joins) out << "[" << join << "] ";
  for (const std::string& term : outcome.left_terms) out << "{" << term << "} ";
  return out << "error " << outcome.error.value_or(0);
}

class JoinTermBindingTest : public OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    CreateFleetTable(FleetStore::kMemory, "Vessels", kVesselColumns,
                     {{int64_t{1}, std::string("nordic star")}});
    CreateFleetTable(FleetStore::kMemory, "EngineRooms", kEngineRoomColumns, {{int64_t{10}, int64_t{1}}});
    CreateFleetTable(FleetStore::kMemory, "OilSamples", kOilSampleColumns, {{int64_t{100}, int64_t{10}}});
    CreateFleetTable(FleetStore::kMemory, "Audits", kAuditColumns, {{int64_t{1000}, int64_t{100}}});
  }

  std::vector<std::unique_ptr<TQVXAO>> Items() {
    std::vector<std::unique_ptr<TQVXAO>> items;
    items.push_back(Scan(FleetStore::kMemory, "Vessels", "v"));
    items.push_back(Scan(FleetStore::kMemory, "EngineRooms", "r"));
    items.push_back(Scan(FleetStore::kMemory, "OilSamples", "o"));
    items.push_back(Scan(FleetStore::kMemory, "Audits", "a"));
    return items;
  }

  // Joins the four tables in order by the condition, bound once or searched at every step.
  JoinOutcome Join(const std::string& condition_text, const std::vector<size_t>& order, bool bind,
                   bool* bound = nullptr) {
    std::unique_ptr<TQVXExpression> condition = ParseConditionText(condition_text);
    std::vector<std::unique_ptr<TQVXAO>> items = Items();
    JoinOutcome outcome;
    try {
      std::optional<TQVXJoinTermBinding> binding;
      if (bind) binding.emplace(items, order, std::vector<TQVXExpression*>{condition.get()});
      if (bound != nullptr) *bound = binding && binding->Bound();
      std::unique_ptr<TQVXAO> root = std::move(items[order.front()]);
      for (size_t i = 1; i < order.size(); ++i) {
        std::unique_ptr<TQVXAO> item = std::move(items[order[i]]);
        if (binding && binding->Bound()) {
          binding->RemoveTermsOfStep(i);
          root = MakeJoinOperator(std::move(root), std::move(item), binding->PairsOfStep(i));
          continue;
        }
        TQVXFields first, second;
        condition->ExtractJoinFields(root.get(), item.get(), first, second);
        const TQVXJoinKind kind = first.Count() > 0 ? jkInner : jkCross;
        root = MakeJoinOperator(std::move(root), std::move(item), kind, false, first, second, nullptr);
      }
      for (const TQVXAO* join = root.get(); join != nullptr && join->Right() != nullptr;
           join = join->Left()) {
        std::string text = join->PlanNote().Label + ":";
        for (int32_t i = 0; i < join->LinkCount(); ++i)
          text += " " + join->Link(i).Name + (join->Link(i).Hidden ? "" : "+");
        outcome.joins.push_back(text);
      }
    } catch (const EQVXException& error) {
      outcome.error = error.NativeError();
    }
    for (const TQVXExprNodeComparison* term : condition->ColumnEqualities()) {
      const auto& first = static_cast<const TQVXExprNodeField&>(term->Operand(0));
      const auto& second = static_cast<const TQVXExprNodeField&>(term->Operand(1));
      outcome.left_terms.push_back(first.TableName() + "." + first.FieldName() + "=" + second.TableName() +
                                   "." + second.FieldName());
    }
    return outcome;
  }
};

TEST_F(JoinTermBindingTest, BoundTermsJoinAsTheSearchJoinedThem) {
  struct Case {
    std::string condition;
    std::vector<size_t> order;
    bool binds;
  };
  const std::vector<Case> cases = {
      // A chain written in its order, joined forwards and backwards.
      {"v.ID = r.VesselID AND r.ID = o.EngineRoomID AND o.ID = a.OilSampleID", {0, 1, 2, 3}, true},
      {"v.ID = r.VesselID AND r.ID = o.EngineRoomID AND o.ID = a.OilSampleID", {3, 2, 1, 0}, true},
      // A cross step first (no link from v to a), then two pairs at one step, columns without
      // their tables, the later item's column written first.
      {"VesselID = VesselName AND EngineRoomID = r.ID AND o.ID = OilSampleID AND a.ID = r.VesselID",
       {0, 3, 2, 1},
       true},
      // Terms no join takes: another comparison, one table's column with itself, a column no
      // table has; they stay, and the columns they name are kept visible as the search kept them.
      {"v.ID = r.VesselID AND r.ID > 10 AND v.ID = v.ID AND o.EngineRoomID = r.ID AND a.ID = a.Missing",
       {1, 0, 2, 3},
       true},
      // Columns of more than one table: the ambiguity errors of the step that meets them.
      {"ID = VesselID", {0, 1, 2, 3}, true},
      {"v.ID = r.VesselID AND VesselID = ID", {0, 1, 2, 3}, true},
      // A name that a join may have made unique is left to the search.
      {"ID_1 = VesselID", {0, 1, 2, 3}, false},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.condition);
    bool bound = false;
    const JoinOutcome searched = Join(test_case.condition, test_case.order, false);
    const JoinOutcome bound_once = Join(test_case.condition, test_case.order, true, &bound);
    EXPECT_EQ(bound_once, searched);
    if (!searched.error) EXPECT_EQ(bound, test_case.binds);
  }
}

TEST_F(JoinTermBindingTest, ItemsAskedForAColumnAreThoseThatMayHaveIt) {
  // A cross join of two tables stands among the base tables as an item of its own: an item that
  // is no base table is asked for every column, in its place among the others.
  std::vector<std::unique_ptr<TQVXAO>> items = Items();
  items.insert(items.begin() + 2, MakeJoinOperator(Scan(FleetStore::kMemory, "Vessels", "w"),
                                                   Scan(FleetStore::kMemory, "Audits", "u"),
                                                   std::vector<TQVXAOJoin::TLinkPair>{}));
  const TQVXItemColumnNames names(items);
  struct Case {
    std::string table;
    std::string field;
    std::vector<size_t> items;
  };
  const std::vector<Case> cases = {
      {"", "ID", {0, 1, 2, 3, 4}}, {"", "vesselid", {1, 2}},  {"r", "VesselID", {1, 2}},
      {"v", "VesselID", {2}},      {"O", "id", {2, 3}},       {"", "Missing", {2}},
      {"", "*", {0, 1, 2, 3, 4}},  {"", "", {0, 1, 2, 3, 4}},
  };
  std::vector<size_t> found;
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.table + "." + test_case.field);
    names.ItemsThatMayFind(test_case.table, test_case.field, found);
    EXPECT_EQ(found, test_case.items);
  }
}

TEST_F(JoinTermBindingTest, ColumnMatchesAreEachItemsSearchKeptForTheNextAsk) {
  std::vector<std::unique_ptr<TQVXAO>> items = Items();
  const TQVXItemColumnNames names(items);
  const struct {
    std::string table;
    std::string field;
  } columns[] = {{"", "ID"}, {"", "vesselid"}, {"r", "VesselID"}, {"O", "id"}, {"", "Missing"}, {"x", "ID"}};
  using Found = std::vector<std::tuple<size_t, int32_t, int32_t>>;
  for (int ask = 0; ask < 2; ++ask) {
    for (const auto& column : columns) {
      SCOPED_TRACE(column.table + "." + column.field + " ask " + std::to_string(ask));
      Found expected;
      for (size_t k = 0; k < items.size(); ++k) {
        TQVXIntegerArray field_nos(0, 10, 100);
        const int32_t count =
            items[k]->FindFields(column.field, column.table, false, &field_nos, false, false);
        if (count > 0) expected.emplace_back(k, count, field_nos[0]);
      }
      Found matched;
      for (const TQVXItemColumnNames::TItemMatch& match : names.Matches(column.table, column.field))
        matched.emplace_back(match.Item, match.Count, match.FirstFieldNo);
      EXPECT_EQ(matched, expected);
    }
  }
}

}  // namespace
}  // namespace qvx::testing
