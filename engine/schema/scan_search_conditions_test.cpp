/*
 * Tests the scan condition list against FakeExpression, which acts as an AND of equality terms,
 * one per named field. It offers an sckEqual condition for each index whose first column it has a
 * term on, extends a key by the next column when it has a term on that column, and records the
 * removal and give-back calls it receives. AddIndex builds index definitions with a given ID and
 * columns, and AddIndexCondition appends a settled index condition that has no key. The tests
 * cover key ownership under Assign and both AddCondition overloads, the error codes for bad adds
 * and deletes, key merging across two expressions, pruning that moves the kept positions, and
 * giving back detached terms only once.
 */
#include "engine/schema/scan_search_conditions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/schema/index_defs.h"
#include "engine/schema/testing/metadata_test_support.h"

namespace qvx {

// The expression layer defines its nodes; here a node is just a term on one field.
class TQVXExprNode {
 public:
  explicit TQVXExprNode(std::string field) : field(std::move(field)) {}
  std::string field;
};

namespace {

using testing::EngineErrorOf;

// An AND of equality terms, one per field, standing in for a parsed WHERE condition.
class FakeExpression : public TQVXScanConditionExpression {
 public:
  explicit FakeExpression(std::vector<std::string> fields) {
    // Each field gets its own node owned by terms_; TermOn hands out these same pointers, so tests
    // can compare addresses.
    for (auto& field : fields) terms_.push_back(std::make_unique<TQVXExprNode>(std::move(field)));
  }

  void FillScanConditions(const TQVXIndexDefs& index_defs, TQVXScanSearchConditionArray& conditions,
                          int32_t) override {
    ++fill_calls;
    // Only an index's first column is checked here; later columns are added by MatchIndexColumn
    // during the merge step.
    for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
      const TQVXIndexDef& def = *index_defs.GetIndexDef(i);
      TQVXExprNode* term = TermOn(def.GetColumn(0)->FieldName());
      if (term == nullptr) continue;
      // This local condition owns a 4-byte block. AddCondition copies it, so the local block is
      // freed when the condition goes out of scope at the end of each pass.
      TQVXScanSearchCondition condition(false);
      condition.Kind = sckEqual;
      condition.IndexID = def.ObjectID();
      condition.IndexCondition = 1;
      condition.KeySize = 4;
      condition.KeyBuffer = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(4));
      AddKey(condition, term);
      conditions.AddCondition(condition);
    }
  }

  bool MatchIndexColumn(TQVXScanSearchCondition& condition, const TQVXIndexDef& index_def) override {
    // Refusing once the key covers every index column is what ends the merge loop.
    if (condition.KeyFieldCount >= index_def.GetColumnCount()) return false;
    // The next column to match is at position KeyFieldCount; for index (A,B) with one key field,
    // that is B.
    TQVXExprNode* term = TermOn(index_def.GetColumn(condition.KeyFieldCount)->FieldName());
    if (term == nullptr) return false;
    AddKey(condition, term);
    return true;
  }

  void RemoveIndexedConditions(TQVXScanSearchConditionArray&, int32_t keep1, int32_t keep2) override {
    // The kept pair is only recorded, so the array is left as it was.
    removals.emplace_back(keep1, keep2);
  }

  // Each term given back is recorded in order, so tests can check both which terms came back and
  // how often.
  void AddCondition(TQVXExprNode* node) override { given_back.push_back(node); }

  TQVXExprNode* TermOn(const std::string& field) const {
    for (const auto& term : terms_) {
      if (term->field == field) return term.get();
    }
    return nullptr;
  }

  int fill_calls = 0;
  std::vector<std::pair<int32_t, int32_t>> removals;
  std::vector<TQVXExprNode*> given_back;

 private:
  // KeyFieldCount and both per-column lists grow together and stay the same length.
  void AddKey(TQVXScanSearchCondition& condition, TQVXExprNode* term) {
    ++condition.KeyFieldCount;
    condition.KeyOrigins.push_back(this);
    condition.KeyNodes.push_back(term);
  }

  std::vector<std::unique_ptr<TQVXExprNode>> terms_;
};

void AddIndex(TQVXIndexDefs& defs, int32_t object_id, std::vector<std::string> fields) {
  TQVXIndexDef* def = defs.AddIndexDef();
  // append, not "I" + ...: g++ 12 at -O3 warns (-Wrestrict, falsely) on the latter.
  def->SetName(std::string("I").append(std::to_string(object_id)));
  def->SetObjectID(object_id);
  // Each column gets empty direction and option strings.
  def->SetColumns(fields, std::vector<std::string>(fields.size()), std::vector<std::string>(fields.size()));
}

// An index condition on IndexID id, marked as settled by an expression.
TQVXScanSearchCondition* AddIndexCondition(TQVXScanSearchConditionArray& array, int32_t id) {
  // The condition has no key, so the copy made by AddCondition has none either.
  TQVXScanSearchCondition condition(false);
  condition.IndexID = id;
  condition.IndexCondition = 1;
  return array.AddCondition(condition);
}

TEST(ScanSearchConditionTest, AssignCopiesTheKeyIntoABufferOfItsOwn) {
  FakeExpression expression({"A"});
  TQVXExprNode* node = expression.TermOn("A");
  uint8_t borrowed_key[6] = {1, 2, 3, 4, 5, 6};
  TQVXScanSearchCondition source(true);
  source.KeyBuffer = borrowed_key;
  source.KeySize = 6;
  source.KeyFieldCount = 1;
  source.Kind = sckGreaterOrEqual;
  source.IndexID = 7;
  source.IndexCondition = 1;
  source.PartialKey = 1;
  source.Node = &expression;
  source.KeyOrigins = {&expression};
  source.KeyNodes = {node};

  // The target starts out marked as borrowing; Assign must turn it into the owner of its new
  // block.
  TQVXScanSearchCondition copy(true);
  copy.Assign(source);
  ASSERT_NE(copy.KeyBuffer, nullptr);
  EXPECT_NE(copy.KeyBuffer, borrowed_key);
  EXPECT_EQ(copy.KeyBufferNotOwned, 0);
  // The new block is exactly KeySize bytes.
  EXPECT_EQ(EngineMemoryManager().GetMemSize(copy.KeyBuffer), 6);
  // Changing the source after Assign shows that the copy does not share its bytes.
  borrowed_key[0] = 99;
  EXPECT_EQ(copy.KeyBuffer[0], 1);
  EXPECT_EQ(copy.Kind, sckGreaterOrEqual);
  EXPECT_EQ(copy.KeySize, 6);
  EXPECT_EQ(copy.KeyFieldCount, 1);
  EXPECT_EQ(copy.IndexID, 7);
  EXPECT_EQ(copy.IndexCondition, 1);
  EXPECT_EQ(copy.PartialKey, 1);
  EXPECT_EQ(copy.Node, &expression);
  EXPECT_EQ(copy.KeyOrigins, source.KeyOrigins);
  EXPECT_EQ(copy.KeyNodes, source.KeyNodes);
  // source's borrowed buffer is left alone when it goes; copy frees its own block.
}

TEST(ScanSearchConditionArrayTest, AddingAndDeletingConditions) {
  TQVXScanSearchConditionArray array;
  FakeExpression expression({"A"});
  const TQVXScanSearchCondition* added = array.AddNodeCondition(&expression);
  EXPECT_EQ(added->Node, &expression);
  EXPECT_EQ(added->Kind, sckNone);
  EXPECT_EQ(added->KeyBuffer, nullptr);
  EXPECT_EQ(added->IndexID, -1);
  EXPECT_EQ(added->KeyBufferNotOwned, 0);

  // The count in the message is 1 because the expression condition was already added.
  const TQVXScanSearchCondition neither(false);
  EXPECT_STREQ(EngineErrorOf([&] { array.AddCondition(neither); }).what(),
               "Invalid scan condition - indexID = -1, count = 1 - Native error: 10388");
  EXPECT_EQ(array.Count(), 1);

  AddIndexCondition(array, 5);
  // With two conditions in the array, -1 and 2 both lie outside the valid range 0 to 1.
  for (int32_t bad : {-1, 2}) {
    const EQVXException error = EngineErrorOf([&] { array.Delete(bad); });
    EXPECT_EQ(error.NativeError(), 10413);
    EXPECT_EQ(error.Message(), "Invalid item number - ItemNo = " + std::to_string(bad) +
                                   ", ItemCount = 2 - Native error: 10413");
  }
  // Deleting position 0 moves the index condition with ID 5 down to position 0.
  array.Delete(0);
  ASSERT_EQ(array.Count(), 1);
  EXPECT_EQ(array.Item(0)->IndexID, 5);
}

// A condition handed over whole keeps its key block and lists in the array, and the one it came
// from holds no key any more; a borrowed key is copied as AddCondition of a copy copies it.
TEST(ScanSearchConditionArrayTest, AConditionHandedOverMovesAnOwnedKeyAndCopiesABorrowedOne) {
  FakeExpression expression({"A"});
  TQVXExprNode* node = expression.TermOn("A");
  TQVXScanSearchConditionArray array;

  TQVXScanSearchCondition owned(false);
  owned.Kind = sckLess;
  owned.KeySize = 4;
  // This block is owned; after the move it should sit unchanged in the array.
  owned.KeyBuffer = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(4));
  std::memcpy(owned.KeyBuffer, "\x01\x02\x03\x04", 4);
  owned.KeyFieldCount = 1;
  owned.IndexID = 3;
  owned.IndexCondition = 1;
  owned.IndexOrder = 1;
  owned.KeyOrigins = {&expression};
  owned.KeyNodes = {node};
  const uint8_t* key = owned.KeyBuffer;
  const TQVXScanSearchCondition* moved = array.AddCondition(std::move(owned));
  EXPECT_EQ(moved->KeyBuffer, key);
  EXPECT_EQ(moved->KeyBufferNotOwned, 0);
  EXPECT_EQ(moved->KeySize, 4);
  EXPECT_EQ(moved->Kind, sckLess);
  EXPECT_EQ(moved->KeyFieldCount, 1);
  EXPECT_EQ(moved->IndexID, 3);
  EXPECT_EQ(moved->IndexCondition, 1);
  EXPECT_EQ(moved->IndexOrder, 1);
  EXPECT_EQ(moved->KeyOrigins, std::vector<TQVXScanConditionExpression*>{&expression});
  EXPECT_EQ(moved->KeyNodes, std::vector<TQVXExprNode*>{node});
  EXPECT_EQ(owned.KeyBuffer, nullptr) << "the block is the array's alone";
  EXPECT_EQ(owned.KeySize, 0);

  uint8_t borrowed_key[2] = {7, 8};
  // Because this condition borrows its key, the rvalue AddCondition copies the bytes instead of
  // moving the buffer.
  TQVXScanSearchCondition borrowed(true);
  borrowed.Kind = sckEqual;
  borrowed.KeyBuffer = borrowed_key;
  borrowed.KeySize = 2;
  borrowed.IndexID = 4;
  const TQVXScanSearchCondition* copied = array.AddCondition(std::move(borrowed));
  ASSERT_NE(copied->KeyBuffer, nullptr);
  EXPECT_NE(copied->KeyBuffer, borrowed_key);
  EXPECT_EQ(copied->KeyBufferNotOwned, 0);
  EXPECT_EQ(copied->KeyBuffer[1], 8);
  EXPECT_EQ(borrowed.KeyBuffer, borrowed_key) << "a borrowed key stays with its owner";

  TQVXScanSearchCondition neither(false);
  // The refused condition adds nothing, so the count stays at 2.
  EXPECT_EQ(EngineErrorOf([&] { array.AddCondition(std::move(neither)); }).NativeError(), 10388);
  EXPECT_EQ(array.Count(), 2);
}

TEST(ScanSearchConditionArrayTest, ExtractIndexConditionsExtendsMultiColumnKeys) {
  TQVXIndexDefs indexes;
  AddIndex(indexes, 1, {"A"});
  AddIndex(indexes, 2, {"A", "B"});
  AddIndex(indexes, 3, {"B", "C"});
  AddIndex(indexes, 4, {"C", "D"});
  FakeExpression where({"A", "B"});
  FakeExpression filter({"C"});

  TQVXScanSearchConditionArray array;
  array.AddNodeCondition(&where);
  array.AddNodeCondition(&filter);
  // The WHERE term on A gives I1 and I2 and its term on B gives I3; the filter's C gives I4. In
  // the merge, the WHERE extends I2 with B, the filter extends I3 with C, and no expression has a
  // term on D.
  array.ExtractIndexConditions(indexes, 0);

  EXPECT_EQ(where.fill_calls, 1);
  EXPECT_EQ(filter.fill_calls, 1);
  // Index conditions follow the expression conditions: I1, I2, I3 from the WHERE, I4 from the filter.
  const struct {
    int32_t index_id;
    int32_t key_fields;
    std::vector<TQVXScanConditionExpression*> origins;
  } expected[] = {
      {1, 1, {&where}},
      {2, 2, {&where, &where}},
      {3, 2, {&where, &filter}},  // B from the WHERE, C from the filter
      {4, 1, {&filter}},          // nothing supplies D
  };
  // Two expression conditions and four index conditions.
  ASSERT_EQ(array.Count(), 6);
  for (int32_t i = 0; i < 4; ++i) {
    const TQVXScanSearchCondition& condition = *array.Item(i + 2);
    EXPECT_EQ(condition.IndexID, expected[i].index_id);
    EXPECT_EQ(condition.KeyFieldCount, expected[i].key_fields) << "index " << expected[i].index_id;
    EXPECT_EQ(condition.KeyOrigins, expected[i].origins) << "index " << expected[i].index_id;
    EXPECT_EQ(condition.KeyNodes.size(), condition.KeyOrigins.size());
  }
}

TEST(ScanSearchConditionArrayTest, DeleteMarkedConditionsConsidersEveryConditionAndMovesTheKeptOnes) {
  // Each array holds index conditions named by their IndexID; 0 stands for an expression
  // condition, and -9 for an index condition that no expression settles.
  const struct {
    std::vector<int32_t> conditions;
    int32_t keep1, keep2;
    std::vector<int32_t> remaining;
    int32_t kept1, kept2;
  } cases[] = {
      {{0, 1, 2, 3}, 1, -1, {0, 1}, 1, -1},   // the last condition is deleted too
      {{0, 1, 2, 3}, 3, 2, {0, 2, 3}, 2, 1},  // the kept positions follow their conditions
      {{1, 0, 2}, -1, -1, {0}, -1, -1},
      {{0, -9, 1, 2}, 3, 3, {0, -9, 2}, 2, 2},
      {{0}, -1, -1, {0}, -1, -1},
  };
  for (const auto& c : cases) {
    FakeExpression expression({"A"});
    TQVXScanSearchConditionArray array;
    for (int32_t id : c.conditions) {
      if (id == 0) {
        array.AddNodeCondition(&expression);
      } else if (id == -9) {
        // IndexCondition stays 0, so this condition survives pruning. IndexID -9 is not -1, so
        // AddCondition accepts it.
        TQVXScanSearchCondition unsettled(false);
        unsettled.IndexID = id;
        array.AddCondition(unsettled);
      } else {
        AddIndexCondition(array, id);
      }
    }
    int32_t keep1 = c.keep1;
    int32_t keep2 = c.keep2;
    // For {1, expr, 2} with nothing kept: position 0 is deleted, the expression moves to 0 and is
    // kept, then 2, now at position 1, is deleted.
    array.DeleteMarkedConditions(keep1, keep2);
    std::vector<int32_t> remaining;
    for (int32_t i = 0; i < array.Count(); ++i) {
      remaining.push_back(array.Item(i)->Node != nullptr ? 0 : array.Item(i)->IndexID);
    }
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(keep1, c.kept1);
    EXPECT_EQ(keep2, c.kept2);
  }
}

TEST(ScanSearchConditionArrayTest, DetachAndReattachTheChosenConditionsNodes) {
  TQVXIndexDefs indexes;
  AddIndex(indexes, 1, {"A", "B"});
  AddIndex(indexes, 2, {"C"});
  FakeExpression where({"A", "B", "C"});
  FakeExpression filter({"X"});
  TQVXScanSearchConditionArray array;
  array.AddNodeCondition(&where);
  array.AddNodeCondition(&filter);
  array.ExtractIndexConditions(indexes, 0);
  // The WHERE offers A on I1 and C on I2 and then extends I1 with B; the filter, whose only term
  // is on X, offers nothing.
  ASSERT_EQ(array.Count(), 4);  // where, filter, (A, B) on I1, C on I2

  // Each expression condition is called once with the kept pair.
  array.DetachChosenConditions(2, 3);
  EXPECT_EQ(where.removals, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}}));
  EXPECT_EQ(filter.removals, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}}));

  // Position 2 gives back A and B, and position 3 gives back C, all to the WHERE.
  array.ReattachChosenConditions(2, 3);
  EXPECT_EQ(where.given_back,
            (std::vector<TQVXExprNode*>{where.TermOn("A"), where.TermOn("B"), where.TermOn("C")}));

  // One condition chosen as start and stop gives its nodes back once; no condition, nothing.
  where.given_back.clear();
  // With both kept positions the same, the second one is dropped, so C is given back only once.
  array.ReattachChosenConditions(3, 3);
  EXPECT_EQ(where.given_back, (std::vector<TQVXExprNode*>{where.TermOn("C")}));
  where.given_back.clear();
  // -1 and 7 both lie outside the four conditions, so nothing is given back.
  array.ReattachChosenConditions(-1, 7);
  EXPECT_TRUE(where.given_back.empty());
}

}  // namespace
}  // namespace qvx
