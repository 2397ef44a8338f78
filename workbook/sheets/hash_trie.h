#pragma once
// THashTrie: the set in which the shared string table interns its texts. A node has 256 slots
// chosen by one byte of a value's 32-bit hash (byte d at depth d); a slot holds a short chain
// of values or a deeper node. A chain of eight splits into a node one level down - but only
// while unused hash bytes remain: from depth 4 on every byte has been used, so values whose
// hashes are all equal chain there without a limit instead of splitting for ever.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace workbook {

template <class Value, class Traits>
class THashTrie {
 public:
  static constexpr int kChainLimit = 8;
  static constexpr int kDeepestLevel = 4;

  // The stored value equal to value, or nullptr.
  Value* Find(const Value& value) const {
    const uint32_t hash = Traits::Hash(value);
    const Node* node = root_.get();
    int depth = 0;
    while (node != nullptr) {
      const Slot& slot = node->slots[SlotOf(hash, depth)];
      if (slot.child) {
        node = slot.child.get();
        ++depth;
        continue;
      }
      for (const auto& stored : slot.chain) {
        if (Traits::Equal(*stored, value)) return stored.get();
      }
      return nullptr;
    }
    return nullptr;
  }

  // The stored value equal to value, or value itself, now stored.
  Value& Intern(std::unique_ptr<Value> value) {
    if (Value* found = Find(*value)) return *found;
    if (!root_) {
      root_ = std::make_unique<Node>();
      ++node_count_;
    }
    Value& stored = *value;
    Insert(*root_, 0, std::move(value), Traits::Hash(stored));
    ++count_;
    return stored;
  }

  int32_t Count() const { return count_; }
  int32_t NodeCount() const { return node_count_; }

  // Visits every value: slots 0..255, each chain from its front, deeper nodes depth-first.
  void ForEach(const std::function<void(Value&)>& visit) const {
    if (root_) Visit(*root_, visit);
  }

  void Clear() {
    root_.reset();
    count_ = 0;
    node_count_ = 0;
  }

 private:
  struct Node;
  struct Slot {
    std::vector<std::unique_ptr<Value>> chain;  // the front is the last one added
    std::unique_ptr<Node> child;
  };
  struct Node {
    std::array<Slot, 256> slots;
  };

  static size_t SlotOf(uint32_t hash, int depth) { return (hash >> (8 * (depth % 4))) & 0xFF; }

  void Insert(Node& node, int depth, std::unique_ptr<Value> value, uint32_t hash) {
    Slot& slot = node.slots[SlotOf(hash, depth)];
    if (slot.child) {
      Insert(*slot.child, depth + 1, std::move(value), hash);
      return;
    }
    if (static_cast<int>(slot.chain.size()) < kChainLimit || depth + 1 >= kDeepestLevel) {
      slot.chain.insert(slot.chain.begin(), std::move(value));
      return;
    }
    slot.child = std::make_unique<Node>();
    ++node_count_;
    std::vector<std::unique_ptr<Value>> chain = std::move(slot.chain);
    slot.chain.clear();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const uint32_t own_hash = Traits::Hash(**it);
      Insert(*slot.child, depth + 1, std::move(*it), own_hash);
    }
    Insert(*slot.child, depth + 1, std::move(value), hash);
  }

  void Visit(const Node& node, const std::function<void(Value&)>& visit) const {
    for (const Slot& slot : node.slots) {
      for (const auto& value : slot.chain) visit(*value);
      if (slot.child) Visit(*slot.child, visit);
    }
  }

  std::unique_ptr<Node> root_;
  int32_t count_ = 0;
  int32_t node_count_ = 0;
};

}  // namespace workbook
