#include "engine/executor/ao_join.h"

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/join_hash_table.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

enum class TTypeFamily { kNumber, kText, kDate, kOther };

TTypeFamily FamilyOf(TQVXFieldType type) {
  if (IsStringFieldType(type) || IsWideStringFieldType(type) || type == qftMemo || type == qftWideMemo ||
      type == qftFormattedMemo)
    return TTypeFamily::kText;
  if (type == qftDate || type == qftTime || type == qftDateTime || type == qftTimeStamp)
    return TTypeFamily::kDate;
  if (type >= qftShortInt && type <= qftCurrency) return TTypeFamily::kNumber;
  return TTypeFamily::kOther;
}

}  // namespace

std::string TQVXAOJoin::JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ";") + name;
  return joined;
}

TQVXAOJoin::TQVXAOJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                       TQVXJoinKind kind, bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                       std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAO(std::move(left), std::move(right), TResultTableOnDemand()),
      kind_(kind),
      on_condition_(std::move(on_condition)),
      merge_(ways != TWays::kPairwise) {
  MarkJoin();
  // An ON whose terms all became join keys leaves nothing to test.
  if (on_condition_ && on_condition_->IsEmpty()) on_condition_.reset();
  if (kind_ == jkInner && !on_condition_ && fields1.Count() == 0 && !natural) kind_ = jkCross;
  if (kind_ != jkCross && !natural && fields1.Count() != fields2.Count())
    throw EQVXException(10330, "Error - different lists length. L1 = %d, L2 = %d",
                        {fields1.Count(), fields2.Count()});
  PassChildrenThrough();
  TQVXAO& left_child = *Left();
  TQVXAO& right_child = *Right();
  const int32_t left_count = left_child.LinkCount();
  if (natural) {
    for (int32_t r = 0; r < right_child.LinkCount(); ++r) {
      for (int32_t l = 0; l < left_count; ++l) {
        if (rtl::AnsiUpperCase(Link(l).Name) != rtl::AnsiUpperCase(Link(left_count + r).Name)) continue;
        left_child.FindFields(Link(l).Name, "", true, nullptr, false, false);
        right_child.FindFields(Link(left_count + r).Name, "", true, nullptr, false, false);
        ShowLink(l);
        ShowLink(left_count + r);
        AddPair(l, left_count + r, nullptr, nullptr);
        break;
      }
    }
  } else if (kind_ != jkCross) {
    // Each join column names exactly one column of the joined rows; error_code tells the side.
    const auto find_each = [this](const auto& fields, int32_t error_code) {
      std::vector<int32_t> field_nos;
      for (int32_t i = 0; i < fields.Count(); ++i) {
        const TQVXSelectListItem& item = fields.Item(i);
        TQVXIntegerArray matches(0, 10, 100);
        const int32_t found = FindFields(item.FieldName, item.TableName, true, &matches, false, false);
        if (found != 1)
          throw EQVXException(
              error_code,
              "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
              "FieldExists = %d",
              {item.TableName, item.FieldName, i, found});
        field_nos.push_back(matches[0]);
      }
      return field_nos;
    };
    const std::vector<int32_t> firsts = find_each(fields1, 10331);
    const std::vector<int32_t> seconds = find_each(fields2, 10332);
    for (size_t i = 0; i < firsts.size(); ++i)
      AddPair(firsts[i], seconds[i], &fields1.Item(static_cast<int32_t>(i)),
              &fields2.Item(static_cast<int32_t>(i)));
  }
  FinishPairing(ways, std::nullopt);
}

TQVXAOJoin::TQVXAOJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                       const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAO(std::move(left), std::move(right), TResultTableOnDemand()),
      kind_(found.Kind),
      on_condition_(std::move(on_condition)),
      merge_(ways != TWays::kPairwise) {
  MarkJoin();
  if (on_condition_ && on_condition_->IsEmpty()) on_condition_.reset();
  PassChildrenThrough();
  const std::span<const TLinkPair> pairs = found.Pairs;
  left_join_columns_.reserve(pairs.size());
  right_join_columns_.reserve(pairs.size());
  for (const TLinkPair& pair : pairs) {
    if (pair.First < 0 || pair.First >= LinkCount() || pair.Second < 0 || pair.Second >= LinkCount())
      throw EQVXException(10331, "Invalid field for join operation. FieldNo1 = %d, FieldNo2 = %d",
                          {pair.First, pair.Second});
    // The join reads the paired columns, so they are kept in its rows as they are in its
    // children's (where the statement's binding made them visible).
    ShowLink(pair.First);
    ShowLink(pair.Second);
    AddPair(pair.First, pair.Second, nullptr, nullptr, false);
  }
  FinishPairing(ways, found.ReadsByKey);
}

void TQVXAOJoin::PassChildrenThrough() {
  TQVXAO& left_child = *Left();
  TQVXAO& right_child = *Right();
  // Room for every link at once: each growth would move every link made so far, names and all.
  Links().reserve(Links().size() + static_cast<size_t>(left_child.LinkCount() + right_child.LinkCount()));
  AddPassThroughLinksOf(left_child);
  AddPassThroughLinksOf(right_child);
  NoteChildrenPassedInOrder();
}

void TQVXAOJoin::FinishPairing(TWays ways, std::optional<bool> reads_by_key) {
  TQVXAO& left_child = *Left();
  TQVXAO& right_child = *Right();
  NotePlan();
  if (merge_ && !left_join_columns_.empty()) {
    // The names of the paired columns in the children, each side's made straight where it is kept.
    const auto names_of = [this](const TQVXAO& child, const std::vector<int32_t>& columns,
                                 std::vector<std::string>& names) {
      names.reserve(columns.size());
      for (const int32_t column : columns) names.push_back(child.Link(Link(column).SourceFieldNo).Name);
    };
    // Read by key, the scanned side needs its index order and the driving side none; whether the
    // scanned side is read by key at all is known only when the join opens (ao_join_key_probe.h).
    probe_planned_ = ways == TWays::kByKey && (reads_by_key ? *reads_by_key : ProbeMayServe());
    if (probe_planned_) {
      const bool right_drives = kind_ == jkRight;
      names_of(left_child, left_join_columns_, right_drives ? scanned_order_names_ : driving_order_names_);
      names_of(right_child, right_join_columns_, right_drives ? driving_order_names_ : scanned_order_names_);
    } else {
      std::vector<std::string> left_names, right_names;
      names_of(left_child, left_join_columns_, left_names);
      names_of(right_child, right_join_columns_, right_names);
      left_child.SetOrder(JoinedNames(left_names), "", "");
      right_child.SetOrder(JoinedNames(right_names), "", "");
    }
  }
  MakeFieldNamesUnique();
  MarkRowsMadeFromChildren();
  NoteNamesBelow();
}

namespace {

// The qualifier the plan text puts before a column: its table's alias, else its name; nullptr
// for none (a column named by its link's own name).
const std::string* PlanQualifierOf(const TQVXFieldLink& link) {
  if (!link.Origin || link.OriginName().empty()) return nullptr;
  const std::span<const std::string> qualifiers = link.OriginQualifiers();
  for (auto it = qualifiers.rbegin(); it != qualifiers.rend(); ++it)
    if (!it->empty()) return &*it;
  return nullptr;
}

// The length of the column's name as AppendPlanColumnName adds it.
size_t PlanColumnNameLength(const TQVXFieldLink& link) {
  if (!link.Origin || link.OriginName().empty()) return link.Name.size();
  const std::string* qualifier = PlanQualifierOf(link);
  return (qualifier != nullptr ? qualifier->size() + 1 : 0) + link.OriginName().size();
}

// Adds a column as the plan text names it to text: its table's alias (else name) and its own
// name. Appended in place, as every join of a statement notes its pairs while the tree is built.
void AppendPlanColumnName(std::string& text, const TQVXFieldLink& link) {
  if (!link.Origin || link.OriginName().empty()) {
    text += link.Name;
    return;
  }
  if (const std::string* qualifier = PlanQualifierOf(link)) {
    text += *qualifier;
    text += '.';
  }
  text += link.OriginName();
}

}  // namespace

void TQVXAOJoin::ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const {
  TQVXAO::ForEachExpression(take);
  if (on_condition_) take(*on_condition_);
}

void TQVXAOJoin::NotePlan() {
  TQVXPlanNote& note = MutablePlanNote();
  note.Operator = TQVXPlanOperator::kJoin;
  static constexpr const char* kKindWords[] = {"cross", nullptr, "left", "right", "full"};
  note.Flavour = kKindWords[kind_];
  // The label's whole length first: the text goes into one block instead of growing pair by pair.
  static constexpr std::string_view kAnd = " and ";
  static constexpr std::string_view kEquals = " = ";
  size_t length = note.Label.size();
  for (size_t i = 0; i < left_join_columns_.size(); ++i)
    length += (i > 0 ? kAnd.size() : 0) + PlanColumnNameLength(Link(left_join_columns_[i])) + kEquals.size() +
              PlanColumnNameLength(Link(right_join_columns_[i]));
  note.Label.reserve(length);
  for (size_t i = 0; i < left_join_columns_.size(); ++i) {
    if (i > 0) note.Label += kAnd;
    AppendPlanColumnName(note.Label, Link(left_join_columns_[i]));
    note.Label += kEquals;
    AppendPlanColumnName(note.Label, Link(right_join_columns_[i]));
  }
}

void TQVXAOJoin::AddPair(int32_t first, int32_t second, const TQVXSelectListItem* item1,
                         const TQVXSelectListItem* item2, bool ask_merge) {
  const bool first_left = Link(first).Child == Left();
  const bool second_left = Link(second).Child == Left();
  if (first_left == second_left) {
    throw EQVXException(
        10334, "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
        {item1 ? item1->FieldName : Link(first).Name, item2 ? item2->FieldName : Link(second).Name, first,
         second});
  }
  if (!first_left) std::swap(first, second);
  if (ask_merge && !PairMerges(Link(first).FieldType, Link(second).FieldType)) merge_ = false;
  left_join_columns_.push_back(first);
  right_join_columns_.push_back(second);
}

TQVXAOJoin::~TQVXAOJoin() = default;

bool TQVXAOJoin::PairMerges(TQVXFieldType left, TQVXFieldType right) {
  return FamilyOf(left) == FamilyOf(right);
}

bool TQVXAOJoin::PairReadsByKey(TQVXFieldType left, TQVXFieldType right) {
  // Text keys may be cut to an indexed length; numbers and dates are held whole.
  const TTypeFamily family = FamilyOf(left);
  if (family != TTypeFamily::kNumber && family != TTypeFamily::kDate) return false;
  return FieldTypeToBaseType(left) == FieldTypeToBaseType(right);
}

bool TQVXAOJoin::SideReadsByKey(TQVXJoinKind kind, TQVXAO& scanned) {
  if (!(kind == jkInner || kind == jkLeft || kind == jkRight)) return false;
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = scanned.IsBaseTable() ? scanned.ResultTable() : nullptr;
  // A current index of the table's own would keep the join's order off it.
  return scanned.IsBaseTable() && table != nullptr && table->Cursor() != nullptr &&
         table->IndexName().empty() && table->IndexFieldNames().empty() && !table->Cursor()->HasRange();
}

TQVXAOJoin::TPairWays TQVXAOJoin::PairWays(TQVXFieldType left, TQVXFieldType right) {
  TPairWays ways;
  const TTypeFamily family = FamilyOf(left);
  ways.Merges = family == FamilyOf(right);
  if (!ways.Merges || (family != TTypeFamily::kNumber && family != TTypeFamily::kDate)) return ways;
  const TQVXBaseDataType left_base = FieldTypeToBaseType(left);
  const TQVXBaseDataType right_base = FieldTypeToBaseType(right);
  ways.ReadsByKey = left_base == right_base;
  ways.KeysHash = TQVXJoinHashTable::IsKeyType(left_base) && TQVXJoinHashTable::IsKeyType(right_base);
  return ways;
}

void TQVXAOJoin::BeginOpen(TQVXColumnSource* outer_cursor) {
  if (on_condition_) BindOwnTerms(*on_condition_, outer_cursor);
  // A subquery's join may run once per enclosing row, where an index made once outlasts a hash
  // table read anew at every run.
  runs_once_per_statement_ = outer_cursor == nullptr;
}

void TQVXAOJoin::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  BeginOpen(outer_cursor);
  TQVXAO::Open(open_result, outer_operator, outer_cursor);
}

void TQVXAOJoin::ChildrenOpened() {
  if (TQVXAOJoin* driving = PipelinedDrivingJoin()) driving->MutablePlanNote().Pipelined = true;
  // INNER and FULL joins read the child with fewer rows as Left (the rows are the same).
  // A keyed join has chosen its scanned side already.
  if ((kind_ != jkInner && kind_ != jkFull) || probe_planned_ || !Left() || !Right()) return;
  if (Right()->RecordCount() >= Left()->RecordCount()) return;
  // The links name their child, so the output columns keep their places.
  std::swap(LeftOwner(), RightOwner());
  std::swap(left_join_columns_, right_join_columns_);
}

bool TQVXAOJoin::ReadsLeftAsStream() const {
  // Read by key or from memory, the scanned side needs no order of the driving side's, which is
  // read row by row (the key of each driving row taken through its columns); the merge and the
  // swap of sides read the children's tables.
  return pipeline_allowed_ && probe_planned_ && kind_ != jkRight && Left() != nullptr && Left()->IsJoin();
}

void TQVXAOJoin::StorePipelinedDrivingRows() {
  if (TQVXAOJoin* pipelined = PipelinedDrivingJoin()) pipelined->Materialize();
}

TQVXAOJoin* TQVXAOJoin::PipelinedDrivingJoin() const {
  if (kind_ == jkRight) return nullptr;
  TQVXAO* left = Left();
  if (left == nullptr || !left->IsJoin()) return nullptr;
  auto* driving = static_cast<TQVXAOJoin*>(left);
  return driving->Streams() ? driving : nullptr;
}

bool TQVXAOJoin::CanStream() {
  // Without an order of its own the join's rows go up as the join finds them.
  if (!HasOrder()) return true;
  return OrderDrivingTableByOwnOrder();
}

int32_t TQVXAOJoin::InternalRecordCount() {
  if (kind_ == jkCross && Left() && Right()) return Left()->RecordCount() * Right()->RecordCount();
  return 0;
}

TQVXCompareResult TQVXAOJoin::CompareKeys() {
  for (size_t i = 0; i < left_join_columns_.size(); ++i) {
    const TQVXFieldLink& left_link = Link(left_join_columns_[i]);
    const TQVXFieldLink& right_link = Link(right_join_columns_[i]);
    Left()->GetFieldValue(left_value_, left_link.SourceFieldNo, true);
    Right()->GetFieldValue(right_value_, right_link.SourceFieldNo, true);
    TQVXCompareResult result = crEqual;
    try {
      result = left_value_.Compare(right_value_, true, false, false);
    } catch (const std::exception& error) {
      throw EQVXException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {left_link.Name, right_link.Name, std::string(error.what())});
    }
    if (result != crEqual) return result;
  }
  return crEqual;
}

bool TQVXAOJoin::OnConditionHoldsOnPair() {
  const bool left_null = LeftNullRow();
  const bool right_null = RightNullRow();
  SetNullRows(false, false);
  const bool holds = on_condition_->GetBooleanValue();
  SetNullRows(left_null, right_null);
  return holds;
}

bool TQVXAOJoin::ProbeMayServe() {
  if (!SideReadsByKey(kind_, Scanned())) return false;
  for (size_t i = 0; i < left_join_columns_.size(); ++i)
    if (!PairReadsByKey(Link(left_join_columns_[i]).FieldType, Link(right_join_columns_[i]).FieldType))
      return false;
  return true;
}

void TQVXAOJoin::WithdrawScannedRow() {
  if (Left() && Right()) Scanned().LentRow().Withdraw();
}

void TQVXAOJoin::StartPairwisePass() {
  Left()->First();
  Right()->First();
  ResetPairwiseWalk();
}

void TQVXAOJoin::ResetPairwiseWalk() {
  at_end_ = false;
  scanning_ = false;
  advance_driving_ = false;
  right_rest_ = false;
  match_count_ = 0;
  matched_right_rows_.clear();
}

bool TQVXAOJoin::NextUnmatchedRightRow(bool from_first) {
  TQVXAO& right = *Right();
  if (from_first) {
    right.First();
  } else {
    right.Next();
  }
  for (; !right.Eof(); right.Next()) {
    if (matched_right_rows_.count(right.ResultTable()->GetBookmark()) != 0) continue;
    SetNullRows(true, false);
    return true;
  }
  return false;
}

}  // namespace qvx
