#pragma once
// THashTrie: the set in which the shared string table interns its texts. A node has 256 slots
// chosen by one byte of a value's 32-bit hash (byte d at depth d); a slot holds a short chain
// of values or a deeper node. A chain of eight splits into a node one level down - but only
// while unused hash bytes remain: from depth 4 on every byte has been used, so values whose
// hashes are all equal chain there without a limit instead of splitting for ever.
//
// The trie keeps only what is used: a node lists its filled slots in byte order (a million
// short texts fill some 64,000 nodes of about fifteen slots each), and a chain runs through a link
// in each value. The values belong to the caller and must outlive the trie. The few crowded nodes
// (the root above all, which every lookup passes) also keep a table from byte to slot, so that
// their slot is one load away instead of a search of eight unpredictable steps.
//
// Traits: uint32_t Hash(const Value&), bool Equal(const Value&, const Value&) and
// Value*& Next(Value&) (the chain link), all const members.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace workbook {

template <class Value, class Traits>
class THashTrie {
 public:
  static constexpr int kChainLimit = 8;
  static constexpr int kDeepestLevel = 4;

  explicit THashTrie(Traits traits = Traits()) : traits_(traits) {}

  // The stored value equal to value, whose hash is given, or nullptr.
  Value* Find(const Value& value, uint32_t hash) const {
    if (nodes_.empty()) return nullptr;
    uint32_t node = 0;
    for (int depth = 0;; ++depth) {
      const Slot* slot = SlotIn(node, ByteOf(hash, depth));
      if (slot == nullptr) return nullptr;
      if (slot->child != 0) {
        node = slot->child;
        continue;
      }
      for (Value* stored = slot->head; stored != nullptr; stored = traits_.Next(*stored)) {
        if (traits_.Equal(*stored, value)) return stored;
      }
      return nullptr;
    }
  }

  // Stores value, which no stored value may equal, under its hash.
  void Insert(Value& value, uint32_t hash) {
    if (nodes_.empty()) nodes_.emplace_back();
    InsertAt(0, 0, value, hash);
    ++count_;
  }

  int32_t Count() const { return count_; }
  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }

  // Visits every value: slots in byte order, each chain from its front (the value added last),
  // deeper nodes depth-first.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    if (!nodes_.empty()) VisitNode(0, visit);
  }

  void Clear() {
    nodes_.clear();
    nodes_.shrink_to_fit();
    count_ = 0;
  }

 private:
  struct Slot {
    Value* head = nullptr;  // the chain, while the slot has no deeper node
    uint32_t child = 0;     // the deeper node's number; the root (0) is nobody's child
    uint8_t byte = 0;
    uint8_t length = 0;  // of the chain, counted up to the limit
  };
  // A node with this many filled slots gets its byte table: 512 bytes, against 16 per slot.
  static constexpr size_t kIndexedSlots = 32;
  // Slot number + 1 for each byte, 0 for an empty slot.
  using ByteIndex = std::array<uint16_t, 256>;

  struct Node {
    std::vector<Slot> slots;  // filled slots, in byte order
    std::unique_ptr<ByteIndex> index;
  };

  static uint8_t ByteOf(uint32_t hash, int depth) { return static_cast<uint8_t>(hash >> (8 * (depth % 4))); }

  static auto LowerBound(const std::vector<Slot>& slots, uint8_t byte) {
    return std::lower_bound(slots.begin(), slots.end(), byte,
                            [](const Slot& s, uint8_t b) { return s.byte < b; });
  }

  const Slot* SlotIn(uint32_t node, uint8_t byte) const {
    const Node& n = nodes_[node];
    if (n.index != nullptr) {
      const uint16_t at = (*n.index)[byte];
      return at != 0 ? &n.slots[at - 1u] : nullptr;
    }
    const auto it = LowerBound(n.slots, byte);
    return it != n.slots.end() && it->byte == byte ? &*it : nullptr;
  }

  // A new slot moves those after it: the table is made again (or made, once the node is crowded).
  static void Reindex(Node& n) {
    if (n.slots.size() < kIndexedSlots) return;
    if (n.index == nullptr) n.index = std::make_unique<ByteIndex>();
    n.index->fill(0);
    for (size_t i = 0; i < n.slots.size(); ++i) (*n.index)[n.slots[i].byte] = static_cast<uint16_t>(i + 1);
  }

  void InsertAt(uint32_t node, int depth, Value& value, uint32_t hash) {
    for (;; ++depth) {
      const uint8_t byte = ByteOf(hash, depth);
      std::vector<Slot>& slots = nodes_[node].slots;
      auto it = slots.begin() + (LowerBound(slots, byte) - slots.cbegin());
      if (it == slots.end() || it->byte != byte) {
        traits_.Next(value) = nullptr;
        slots.insert(it, Slot{&value, 0, byte, 1});
        Reindex(nodes_[node]);
        return;
      }
      if (it->child != 0) {
        node = it->child;
        continue;
      }
      if (it->length < kChainLimit || depth + 1 >= kDeepestLevel) {
        traits_.Next(value) = it->head;
        it->head = &value;
        if (it->length < kChainLimit) ++it->length;
        return;
      }
      // The ninth value: the chain moves one level down, oldest first, so that each new chain
      // again holds its values newest first; then the new value follows it there.
      Value* chain[kChainLimit];
      int n = 0;
      for (Value* v = it->head; v != nullptr && n < kChainLimit; v = traits_.Next(*v)) chain[n++] = v;
      const auto child = static_cast<uint32_t>(nodes_.size());
      it->head = nullptr;
      it->length = 0;
      it->child = child;
      nodes_.emplace_back();  // after the last use of it: the slots may move
      for (int i = n - 1; i >= 0; --i) InsertAt(child, depth + 1, *chain[i], traits_.Hash(*chain[i]));
      node = child;
    }
  }

  template <class Visit>
  void VisitNode(uint32_t node, Visit& visit) const {
    for (const Slot& slot : nodes_[node].slots) {
      for (Value* v = slot.head; v != nullptr; v = traits_.Next(*v)) visit(*v);
      if (slot.child != 0) VisitNode(slot.child, visit);
    }
  }

  Traits traits_;
  std::vector<Node> nodes_;
  int32_t count_ = 0;
};

}  // namespace workbook
