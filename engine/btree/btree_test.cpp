// The B+-tree against a model: random inserts and deletes of integer, text and composite keys,
// unique and duplicate, on pages small enough for several levels, with and without the page
// header of a database file. After every batch the tree must pass its integrity check, hold
// exactly the model's entries in order both ways, seek like the model for all six kinds in both
// directions, step from the place of an entry it may not hold like the model, number its
// entries like the model, and keep no page that it does not reach.
#include "engine/btree/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/btree/btree_page.h"
#include "engine/btree/ordered_entries.h"
#include "engine/btree/testing/btree_test_support.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/page_header.h"

namespace qvx {
namespace {

using testing::ColumnKeyRef;
using testing::ColumnSpec;
using testing::KeyWriter;
using testing::StoredRecordID;

constexpr int32_t kSession = 0;
constexpr TQVXBTreeMoveErrors kMoveErrors{20069, 20070, 20069, 20071};

// A key or a stored record reference of the model, held in place. The model keeps its entries
// sorted in one vector and moves them on every insert and delete: entries that own no memory move
// as plain bytes, where unoptimized moves of two vectors per entry took most of the run under the
// sanitizers. Converts to and from the vectors that the tree's tests use.
template <size_t kCapacity>
class Bytes {
 public:
  Bytes() = default;
  Bytes(const std::vector<uint8_t>& bytes)  // NOLINT(google-explicit-constructor)
      : size_(static_cast<uint8_t>(bytes.size())) {
    if (bytes.size() > kCapacity) throw std::length_error("a model entry's bytes are too long");
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
  }
  operator std::vector<uint8_t>() const { return {begin(), end()}; }  // NOLINT(google-explicit-constructor)

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  const uint8_t* begin() const { return bytes_.data(); }
  const uint8_t* end() const { return bytes_.data() + size_; }
  friend bool operator==(const Bytes& a, const Bytes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend void PrintTo(const Bytes& bytes, std::ostream* out) {
    ::testing::internal::UniversalPrint(std::vector<uint8_t>(bytes), out);
  }

 private:
  std::array<uint8_t, kCapacity> bytes_{};
  uint8_t size_ = 0;
};

// The longest key of the shapes below is the composite one's; a value is a stored record reference.
struct Entry {
  Bytes<32> key;
  Bytes<8> value;
};

enum class KeyShape { Int, Text, Composite };

struct Scenario {
  const char* name;
  KeyShape shape;
  bool unique;
  uint16_t page_size;
  uint16_t header_size;
};

std::vector<ColumnSpec> ColumnsOf(KeyShape shape) {
  switch (shape) {
    case KeyShape::Int:
      return {{bdtInt32, 4}};
    case KeyShape::Text:
      return {{bdtString, 16, false, true}};
    case KeyShape::Composite:
      return {{bdtInt32, 4}, {bdtString, 8}, {bdtDouble, 8, true}};
  }
  return {};
}

class TreeModel {
 public:
  explicit TreeModel(const Scenario& scenario)
      : scenario_(scenario),
        manager_(scenario.page_size, scenario.header_size),
        key_ref_(ColumnsOf(scenario.shape)),
        tree_(manager_, key_ref_, kMoveErrors),
        random_(20261212) {
    tree_.CreateRoot(kSession);
    manager_.ApplySessionPages(kSession);
  }

  TQVXBTree& Tree() { return tree_; }
  TQVXInMemoryPageManager& Manager() { return manager_; }
  ColumnKeyRef& KeyRef() { return key_ref_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  int32_t MaxLevels() const { return max_levels_; }

  std::vector<uint8_t> RandomKey() {
    KeyWriter key(key_ref_);
    static const char* kSyllables[] = {"ka", "Ro", "ve", "SHIP", "-", "mar", "Tin", "0", "9", " "};
    const auto word = [&](int parts) {
      std::string s;
      for (int i = 0; i < parts; ++i) s += kSyllables[random_() % std::size(kSyllables)];
      return s;
    };
    switch (scenario_.shape) {
      case KeyShape::Int:
        key.Set<int32_t>(0, scenario_.unique ? static_cast<int32_t>(random_() % 2000000) - 1000000
                                             : static_cast<int32_t>(random_() % 300) - 150);
        break;
      case KeyShape::Text:
        key.SetText(0, word(scenario_.unique ? 5 : 2));
        break;
      case KeyShape::Composite:
        if (random_() % 10 == 0)
          key.SetNull(0);
        else
          key.Set<int32_t>(0, static_cast<int32_t>(random_() % 20));
        if (random_() % 10 == 0)
          key.SetNull(1);
        else
          key.SetText(1, word(1));
        key.Set<double>(2, static_cast<double>(random_() % (scenario_.unique ? 100000 : 4)) / 4);
        break;
    }
    return key.Bytes();
  }

  void InsertRandom() {
    std::vector<uint8_t> key = RandomKey();
    if (scenario_.unique && FindKeyInModel(key)) return;
    Entry entry{key, StoredRecordID(next_record_++, static_cast<int16_t>(random_() % 3))};
    tree_.AddKey(kSession, entry.key.data(), entry.value.data());
    entries_.insert(entries_.begin() + UpperBound(entry), entry);
  }

  // A random key inserted as an index inserts a record's key: the check (HasKey) remembers where
  // the key goes in and the insert (AddKeyAt) starts there, with changes_between other inserts
  // and deletes in between that may have moved the place (splits, merges, a new root). True
  // when the check handed over a place.
  bool InsertChecked(int changes_between) {
    std::vector<uint8_t> key = RandomKey();
    TQVXKeyPath place;
    const bool found = tree_.HasKey(kSession, key.data(), place);
    EXPECT_EQ(found, FindKeyInModel(key));
    if (found && scenario_.unique) return false;
    for (int i = 0; i < changes_between; ++i) {
      if (random_() % 2 == 0) {
        InsertRandom();
      } else {
        DeleteRandom();
      }
    }
    if (scenario_.unique && FindKeyInModel(key)) return false;
    Entry entry{key, StoredRecordID(next_record_++, static_cast<int16_t>(random_() % 3))};
    tree_.AddKeyAt(kSession, entry.key.data(), entry.value.data(), place);
    entries_.insert(entries_.begin() + UpperBound(entry), entry);
    return place.LevelCount() > 0;
  }

  // Fills the empty tree at once from count random entries, gathered in no order.
  void FillInOrderRandom(int32_t count) {
    TQVXOrderedEntries gathered(key_ref_.KeySize(), key_ref_.ValueSize());
    while (static_cast<int32_t>(entries_.size()) < count) {
      std::vector<uint8_t> key = RandomKey();
      if (scenario_.unique && FindKeyInModel(key)) continue;
      Entry entry{key, StoredRecordID(next_record_++, static_cast<int16_t>(random_() % 3))};
      uint8_t* at = gathered.Append();
      std::memcpy(at, entry.key.data(), entry.key.size());
      std::memcpy(at + entry.key.size(), entry.value.data(), entry.value.size());
      entries_.insert(entries_.begin() + UpperBound(entry), entry);
    }
    tree_.FillInOrder(kSession, gathered.Sorted(key_ref_, kSession));
  }

  // Entries an empty root leaf holds.
  int32_t LeafCapacity() {
    TQVXBTreePage root(manager_, key_ref_);
    root.GetBTreePage(kSession, tree_.RootPageNo());
    return (root.GetPageDataSize() - root.GetHeaderSize()) / root.GetEntrySize();
  }

  void DeleteRandom() {
    if (entries_.empty()) return;
    const size_t i = random_() % entries_.size();
    ASSERT_TRUE(tree_.RemoveKey(kSession, entries_[i].key.data(), entries_[i].value.data()));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // Order of the tree: key, then record reference.
  int32_t CompareEntries(const Entry& a, const Entry& b) {
    const int32_t c = key_ref_.Compare(a.key.data(), b.key.data(), false, -1, nullptr, nullptr);
    if (c != 0) return c;
    return TQVXBTreeKeyRef::CompareReferences(a.value.data(), b.value.data(), 6);
  }
  size_t UpperBound(const Entry& entry) {
    return static_cast<size_t>(
        std::partition_point(entries_.begin(), entries_.end(),
                             [&](const Entry& e) { return CompareEntries(e, entry) <= 0; }) -
        entries_.begin());
  }
  // First entry whose key is not below key / above key.
  size_t KeyLowerBound(const std::vector<uint8_t>& key) {
    return static_cast<size_t>(std::partition_point(entries_.begin(), entries_.end(),
                                                    [&](const Entry& e) {
                                                      return key_ref_.Compare(e.key.data(), key.data(), false,
                                                                              -1, nullptr, nullptr) < 0;
                                                    }) -
                               entries_.begin());
  }
  size_t KeyUpperBound(const std::vector<uint8_t>& key) {
    return static_cast<size_t>(std::partition_point(entries_.begin(), entries_.end(),
                                                    [&](const Entry& e) {
                                                      return key_ref_.Compare(e.key.data(), key.data(), false,
                                                                              -1, nullptr, nullptr) <= 0;
                                                    }) -
                               entries_.begin());
  }
  bool FindKeyInModel(const std::vector<uint8_t>& key) { return KeyLowerBound(key) < KeyUpperBound(key); }

  // Keys sought in ascending order, as a join's driving rows seek them, each from the path of the
  // last one found (a seek from the root when the leaves cannot tell): every answer agrees with
  // the model, value included. Every stride-th key of the tree is sought, with random keys (mostly
  // absent) in between. Returns how many answers came from the leaf after the one the path ended on.
  int32_t SeekAscendingFromLeafToLeaf(size_t stride) {
    std::vector<std::vector<uint8_t>> keys;
    for (size_t i = 0; i < entries_.size(); i += stride) keys.push_back(entries_[i].key);
    for (size_t i = 0; i < entries_.size() / stride; ++i) keys.push_back(RandomKey());
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
      return key_ref_.Compare(a.data(), b.data(), false, -1, nullptr, nullptr) < 0;
    });
    int32_t from_next_leaf = 0;
    TQVXKeyPath near;
    for (const std::vector<uint8_t>& key : keys) {
      const int64_t expected = ExpectedSeek(key, sckEqual, true);
      TQVXKeyPath path;
      bool found = false;
      std::vector<uint8_t> value(6);
      if (near.LevelCount() > 0 &&
          tree_.SeekEqualInLeaf(kSession, key.data(), near, path, found, value.data())) {
        EXPECT_EQ(found, expected >= 0);
        if (!found) continue;
        EXPECT_EQ(ModelIndexOf(path), expected);
        EXPECT_EQ(value, entries_[static_cast<size_t>(expected)].value);
        if (path.Level(path.LevelCount() - 1).PageNo != near.Level(near.LevelCount() - 1).PageNo)
          ++from_next_leaf;
        near.Assign(path);
        continue;
      }
      EXPECT_EQ(tree_.Seek(kSession, true, key.data(), sckEqual, path), expected >= 0);
      if (expected >= 0) near.Assign(path);
    }
    return from_next_leaf;
  }

  Entry EntryAt(const TQVXKeyPath& path) {
    Entry entry{std::vector<uint8_t>(static_cast<size_t>(key_ref_.KeySize())), std::vector<uint8_t>(6)};
    tree_.GetEntryAtPath(kSession, path, entry.key.data(), entry.value.data(), 20068);
    return entry;
  }

  // Index of the model entry at the path, -1 when there is none.
  int64_t ModelIndexOf(const TQVXKeyPath& path) {
    const Entry entry = EntryAt(path);
    const size_t i = UpperBound(entry);
    if (i == 0 || CompareEntries(entries_[i - 1], entry) != 0) return -1;
    return static_cast<int64_t>(i - 1);
  }

  // Where the model says a seek lands (-1: it fails).
  int64_t ExpectedSeek(const std::vector<uint8_t>& key, TQVXScanConditionKind kind, bool forward) {
    const int64_t n = static_cast<int64_t>(entries_.size());
    const int64_t lb = static_cast<int64_t>(KeyLowerBound(key));
    const int64_t ub = static_cast<int64_t>(KeyUpperBound(key));
    if (n == 0) return -1;
    if (forward) {
      switch (kind) {
        case sckNone:
          return 0;
        case sckEqual:
          return lb < ub ? lb : -1;
        case sckLess:
          return lb > 0 ? 0 : -1;
        case sckGreater:
          return ub < n ? ub : -1;
        case sckLessOrEqual:
          return ub > 0 ? 0 : -1;
        case sckGreaterOrEqual:
          return lb < n ? lb : -1;
      }
    } else {
      switch (kind) {
        case sckNone:
          return n - 1;
        case sckEqual:
          return lb < ub ? ub - 1 : -1;
        case sckLess:
          return lb > 0 ? lb - 1 : -1;
        case sckGreater:
          return ub < n ? n - 1 : -1;
        case sckLessOrEqual:
          return ub > 0 ? ub - 1 : -1;
        case sckGreaterOrEqual:
          return lb < n ? n - 1 : -1;
      }
    }
    return -1;
  }

  // Pages reachable from the root.
  int32_t CountTreePages() {
    int32_t pages = 0;
    std::vector<int32_t> pending{tree_.RootPageNo()};
    while (!pending.empty()) {
      TQVXBTreePage page(manager_, key_ref_);
      page.GetBTreePage(kSession, pending.back());
      pending.pop_back();
      ++pages;
      if (!page.GetIsLeaf()) {
        for (int32_t i = 0; i < page.GetEntryCount(); ++i) pending.push_back(page.EntryChild(i));
      }
    }
    return pages;
  }

  void Verify() {
    tree_.CheckIntegrity(kSession);
    manager_.ApplySessionPages(kSession);  // also proves that every page was given back
    ASSERT_EQ(manager_.AllocatedCount(), CountTreePages()) << "a page was left behind";

    // Traversal both ways.
    TQVXKeyPath path;
    size_t i = 0;
    for (bool more = tree_.GoFirst(kSession, path); more; more = tree_.GoNext(kSession, path), ++i) {
      ASSERT_LT(i, entries_.size());
      const Entry entry = EntryAt(path);
      ASSERT_EQ(CompareEntries(entry, entries_[i]), 0) << "forward entry " << i;
      ASSERT_EQ(entry.value, entries_[i].value);
      if (i % 97 == 0) {
        ASSERT_EQ(tree_.EntryNumberOfPath(kSession, path), static_cast<int64_t>(i) + 1);
      }
      max_levels_ = std::max(max_levels_, path.LevelCount());
    }
    ASSERT_EQ(i, entries_.size());
    if (!entries_.empty()) {
      // At the very end GoNext fails and leaves the path as it was.
      ASSERT_TRUE(tree_.GoLast(kSession, path));
      TQVXKeyPath before;
      before.Assign(path);
      ASSERT_FALSE(tree_.GoNext(kSession, path));
      ASSERT_EQ(TQVXKeyPath::ComparePaths(before, path), 0);
    }
    i = entries_.size();
    for (bool more = tree_.GoLast(kSession, path); more; more = tree_.GoPrior(kSession, path)) {
      ASSERT_GT(i, 0u);
      --i;
      ASSERT_EQ(EntryAt(path).value, entries_[i].value) << "backward entry " << i;
    }
    ASSERT_EQ(i, 0u);

    // Seeks of every kind both ways, from keys that are and are not in the tree.
    for (int probe = 0; probe < 25; ++probe) {
      std::vector<uint8_t> key = (probe % 2 == 0 && !entries_.empty())
                                     ? std::vector<uint8_t>(entries_[random_() % entries_.size()].key)
                                     : RandomKey();
      for (int kind = sckNone; kind <= sckGreaterOrEqual; ++kind) {
        for (const bool forward : {true, false}) {
          const auto k = static_cast<TQVXScanConditionKind>(kind);
          const int64_t expected = ExpectedSeek(key, k, forward);
          const bool found = tree_.Seek(kSession, forward, key.data(), k, path);
          ASSERT_EQ(found, expected >= 0) << "kind " << kind << " forward " << forward;
          if (found) {
            ASSERT_EQ(ModelIndexOf(path), expected) << "kind " << kind << " forward " << forward;
          }
        }
      }
    }

    // Equal seeks answered by the leaf of another entry's path agree with the seek from the root
    // whenever that leaf settles them.
    for (int probe = 0; probe < 40 && !entries_.empty(); ++probe) {
      const std::vector<uint8_t> key =
          probe % 4 != 3 ? std::vector<uint8_t>(entries_[random_() % entries_.size()].key) : RandomKey();
      const Entry& near_entry = entries_[random_() % entries_.size()];
      TQVXKeyPath near;
      ASSERT_TRUE(tree_.FindKey(kSession, near_entry.key.data(), near_entry.value.data(), near));
      const int64_t expected = ExpectedSeek(key, sckEqual, true);
      bool found = false;
      if (!tree_.SeekEqualInLeaf(kSession, key.data(), near, path, found)) continue;
      ASSERT_EQ(found, expected >= 0) << "probe " << probe;
      if (found) {
        ASSERT_EQ(ModelIndexOf(path), expected) << "probe " << probe;
      }
    }

    // Steps from the place of an entry, held or not (a removed record's entry): the neighbours
    // in key-then-reference order, inside runs of equal keys too. Slot 3 is no record's.
    // A generator of its own leaves the other checks' draws as they were.
    std::mt19937 place_random(static_cast<uint32_t>(entries_.size()));
    for (int probe = 0; probe < 30 && !entries_.empty(); ++probe) {
      const size_t at = place_random() % entries_.size();
      const bool held = probe % 3 == 0;
      Entry place = entries_[at];
      if (!held)
        place.value =
            StoredRecordID(static_cast<int32_t>(place_random() % static_cast<uint32_t>(next_record_)), 3);
      const int64_t after = static_cast<int64_t>(UpperBound(place));
      const int64_t before = held ? static_cast<int64_t>(at) - 1 : after - 1;
      for (const bool forward : {true, false}) {
        const int64_t expected = forward ? after : before;
        const bool moved = tree_.SeekBeside(kSession, forward, place.key.data(), place.value.data(), path);
        ASSERT_EQ(moved, expected >= 0 && expected < static_cast<int64_t>(entries_.size()))
            << "probe " << probe << " forward " << forward;
        if (moved) {
          ASSERT_EQ(ModelIndexOf(path), expected) << "probe " << probe << " forward " << forward;
        }
      }
    }

    // Exact finds and entry numbers.
    for (int probe = 0; probe < 10 && !entries_.empty(); ++probe) {
      const size_t at = random_() % entries_.size();
      ASSERT_TRUE(tree_.FindKey(kSession, entries_[at].key.data(), entries_[at].value.data(), path));
      ASSERT_EQ(ModelIndexOf(path), static_cast<int64_t>(at));
      ASSERT_EQ(tree_.EntryNumberOfPath(kSession, path), static_cast<int64_t>(at) + 1);
      std::vector<uint8_t> value(6);
      ASSERT_TRUE(tree_.GetValueAtEntryNumber(kSession, static_cast<int64_t>(at) + 1, value.data()));
      ASSERT_EQ(value, entries_[at].value);
      std::vector<uint8_t> missing = StoredRecordID(-5, 0);
      ASSERT_FALSE(tree_.FindKey(kSession, entries_[at].key.data(), missing.data(), path));
    }
    std::vector<uint8_t> value(6);
    ASSERT_FALSE(
        tree_.GetValueAtEntryNumber(kSession, static_cast<int64_t>(entries_.size()) + 1, value.data()));
  }

 private:
  Scenario scenario_;
  TQVXInMemoryPageManager manager_;
  ColumnKeyRef key_ref_;
  TQVXBTree tree_;
  std::mt19937 random_;
  std::vector<Entry> entries_;
  int32_t next_record_ = 1;
  int32_t max_levels_ = 0;
};

class BTreeModelTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(BTreeModelTest, RandomInsertsAndDeletesMatchTheModel) {
  TreeModel model(GetParam());
  std::mt19937 random(5);
  // Growing, shrinking and growing again, so that splits, merges and collapses all happen.
  const int plan[][2] = {{900, 100}, {700, 300}, {300, 900}, {800, 200}, {100, 1500}, {600, 0}};
  for (const auto& [inserts, deletes] : plan) {
    for (int n = 0; n < inserts + deletes; ++n) {
      if (static_cast<int>(random() % static_cast<unsigned>(inserts + deletes)) < inserts) {
        model.InsertRandom();
      } else {
        model.DeleteRandom();
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    model.Verify();
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GE(model.MaxLevels(), 3);
  // Emptied completely, the tree is one empty root leaf again.
  while (!model.Entries().empty()) {
    model.DeleteRandom();
    if (::testing::Test::HasFatalFailure()) return;
  }
  model.Verify();
  EXPECT_EQ(model.Manager().AllocatedCount(), 1);
}

TEST_P(BTreeModelTest, InsertsStartingWhereTheUniqueCheckStoppedMatchTheModel) {
  TreeModel model(GetParam());
  std::mt19937 random(9);
  int from_place = 0;
  for (int round = 0; round < 6; ++round) {
    for (int n = 0; n < 500; ++n) {
      // Mostly straight after the check, as an insert follows its check.
      const int between = random() % 4 == 0 ? static_cast<int>(random() % 5) : 0;
      if (model.InsertChecked(between)) ++from_place;
      if (random() % 3 == 0) model.DeleteRandom();
      if (::testing::Test::HasFatalFailure()) return;
    }
    model.Verify();
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GE(model.MaxLevels(), 3);
  // Keys of the duplicate shapes are mostly there already: only new keys get a place.
  if (GetParam().unique) {
    EXPECT_GT(from_place, 500) << "the check hands over its place";
  }
}

// Equal seeks in ascending key order go on from the last key's leaf, into the leaf after it when
// the key lies past its last entry, and find what a seek from the root finds; a key that compares
// in place (a whole number whose order the key tells) is looked for right after the last one.
TEST_P(BTreeModelTest, EqualSeeksInAscendingOrderGoFromLeafToLeaf) {
  TreeModel model(GetParam());
  model.FillInOrderRandom(3000);
  for (int n = 0; n < 600; ++n) {
    model.InsertRandom();
    model.DeleteRandom();
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (const bool in_place : {false, true}) {
    model.KeyRef().SetTellsWholeNumberOrder(in_place);
    for (const size_t stride : {1, 3, 40}) {
      SCOPED_TRACE(std::to_string(stride) + (in_place ? ", compared in place" : ""));
      const int32_t from_next_leaf = model.SeekAscendingFromLeafToLeaf(stride);
      if (::testing::Test::HasFailure()) return;
      // Keys that far apart mostly skip whole leaves, which a seek from the root answers.
      if (stride < 40) {
        EXPECT_GT(from_next_leaf, 0);
      }
    }
  }
}

// A tree filled at once from gathered entries holds what adding them one by one would hold, and
// takes later inserts and deletes like any other tree.
TEST_P(BTreeModelTest, FilledInOrderMatchesTheModelAndTakesChanges) {
  const int32_t capacity = TreeModel(GetParam()).LeafCapacity();
  for (const int32_t count : {0, 1, capacity, capacity + 1, capacity * capacity + 1, 3000}) {
    SCOPED_TRACE(count);
    TreeModel model(GetParam());
    model.FillInOrderRandom(count);
    model.Verify();
    if (::testing::Test::HasFatalFailure()) return;
    if (count == 3000) {
      EXPECT_GE(model.MaxLevels(), 3);
    }
    std::mt19937 random(static_cast<uint32_t>(count));
    for (int n = 0; n < 600; ++n) {
      if (random() % 2 == 0) {
        model.InsertRandom();
      } else {
        model.DeleteRandom();
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    model.Verify();
    if (::testing::Test::HasFatalFailure()) return;
    while (!model.Entries().empty()) {
      model.DeleteRandom();
      if (::testing::Test::HasFatalFailure()) return;
    }
    model.Verify();
    EXPECT_EQ(model.Manager().AllocatedCount(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BTreeModelTest,
    ::testing::Values(Scenario{"IntDuplicates", KeyShape::Int, false, 256, 0},
                      Scenario{"IntUnique", KeyShape::Int, true, 256, 40},
                      Scenario{"TextDuplicatesIgnoringCase", KeyShape::Text, false, 512, 40},
                      Scenario{"TextUnique", KeyShape::Text, true, 512, 0},
                      Scenario{"CompositeWithNulls", KeyShape::Composite, false, 512, 0},
                      Scenario{"CompositeUnique", KeyShape::Composite, true, 600, 40}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// A new B-tree page zero-fills only its headers and leaves the rest unset until its entries are
// counted: with keys added one by one (pages split) or filled in order, storage never gets what
// a buffer's memory held before (here a marker in every buffer the pool hands out next, which
// no key or value repeats four times over).
TEST(BTreeNewPagesTest, BytesPastTheEntriesReachStorageAsZeros) {
  constexpr uint8_t kOldByte = 0xA5;
  constexpr int32_t kKeys = 300;
  for (const bool in_order : {false, true}) {
    SCOPED_TRACE(in_order ? "filled in order" : "keys added one by one");
    TQVXInMemoryPageManager manager(1024, page_header::kSize);
    ColumnKeyRef key_ref({{bdtInt32, 4}});
    TQVXBTree tree(manager, key_ref, kMoveErrors);
    tree.CreateRoot(kSession);
    manager.ApplySessionPages(kSession);
    // Buffers from the pool's slots, which it hands out again last in first out.
    TQVXPageBufferPool& pool = manager.PageBuffers();
    pool.SetHeapBuffersFirst(0);
    std::vector<std::pair<uint8_t*, bool>> old_buffers(16);
    for (auto& [buffer, pooled] : old_buffers) {
      buffer = pool.Take(manager.PageSize(), false, pooled);
      std::fill_n(buffer, manager.PageSize(), kOldByte);
    }
    for (auto& [buffer, pooled] : old_buffers) pool.Release(buffer, pooled);

    TQVXOrderedEntries gathered(key_ref.KeySize(), key_ref.ValueSize());
    for (int32_t i = 1; i <= kKeys; ++i) {
      const std::vector<uint8_t> key = KeyWriter(key_ref).Set(0, i).Bytes();
      const std::vector<uint8_t> value = StoredRecordID(i, 0);
      if (in_order) {
        uint8_t* at = gathered.Append();
        std::memcpy(at, key.data(), key.size());
        std::memcpy(at + key.size(), value.data(), value.size());
      } else {
        tree.AddKey(kSession, key.data(), value.data());
      }
    }
    if (in_order) tree.FillInOrder(kSession, gathered.Sorted(key_ref, kSession));
    // The test meets old memory: a new page's bytes past its entries were never written.
    bool unset_met = false;
    for (int32_t page_no = 0; page_no < manager.GetPageCount(); ++page_no) {
      TQVXPage* page = manager.GetPage(kSession, page_no, kAnyPageType, false);
      unset_met |=
          page->UnsetFrom() < manager.PageSize() && page->GetBuffer()[manager.PageSize() - 1] == kOldByte;
      manager.PutPage(page);
    }
    ASSERT_TRUE(unset_met);
    manager.ApplySessionPages(kSession);

    ASSERT_GT(manager.GetPageCount(), 3);
    for (int32_t page_no = 0; page_no < manager.GetPageCount(); ++page_no) {
      SCOPED_TRACE(page_no);
      const std::vector<uint8_t>& stored = manager.StoredPage(page_no);
      ASSERT_EQ(stored.size(), size_t{manager.PageSize()});
      EXPECT_EQ(std::search_n(stored.begin(), stored.end(), 4, kOldByte), stored.end());
    }
  }
}

}  // namespace
}  // namespace qvx
