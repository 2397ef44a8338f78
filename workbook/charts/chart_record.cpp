/*
 * Builds, writes and loads a chart's record tree. Each node owns its children through unique_ptr
 * and knows its parent by a raw pointer; only the root carries the owner, which supplies the fonts
 * and the drawing. Templates turn a flat list with BEGIN and END markers into nodes. WriteRecords
 * walks the tree depth first: it puts BEGIN and END around children, writes the current index of
 * each font and runs the update hook of each GELFRAME. ReadRecords rebuilds the tree by moving a
 * level pointer down at BEGIN and up at END. Each FBI node creates or takes a workbook font and
 * marks it chart-owned, and FONTX nodes refer to those fonts or to cell fonts.
 */
#include "workbook/charts/chart_record.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/charts/chart_templates.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/biff_record_cursor.h"
#include "workbook/drawing/escher_drawing.h"
#include "workbook/formats/fonts.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

namespace {

constexpr char kParentNotExpected[] = "Chart record parent is not of excpected type";
// FBI nodes keep the 10 bytes of the record and, after them, room for the font reference.
constexpr size_t kFbiNodeLength = 14;
// Number of FBI bytes that are loaded and written; the node's extra bytes are never written.
constexpr size_t kFbiRecordLength = 10;
// Offset of the font-index word inside FBI data.
constexpr size_t kFbiFontIndexAt = 8;

// An update node: the root of an embedded chart and the GELFRAME nodes of the chart model.
class TChartRecordUpdate : public TChartRecord {
 public:
  TChartRecordUpdate(TChartRecord* parent, uint16_t rec_id, size_t length)
      : TChartRecord(parent, rec_id, length, true) {}
};

class TPlainChartRecord : public TChartRecord {
 public:
  TPlainChartRecord(TChartRecord* parent, uint16_t rec_id, size_t length)
      : TChartRecord(parent, rec_id, length, false) {}
};

// Update nodes are the only ones whose on_update_ event WriteNode runs.
std::unique_ptr<TChartRecord> MakeNode(TChartRecord* parent, uint16_t rec_id, size_t length, bool is_update) {
  if (is_update) return std::make_unique<TChartRecordUpdate>(parent, rec_id, length);
  return std::make_unique<TPlainChartRecord>(parent, rec_id, length);
}

}  // namespace

// The node starts with length zero bytes.
TChartRecord::TChartRecord(TChartRecord* parent, uint16_t rec_id, size_t length, bool is_update)
    : parent_(parent), rec_id_(rec_id), is_update_(is_update), data_(length, 0) {}

// A FONTX node leaves the workbook fonts alone: the font it names may be a cell font that
// formats still use, and deleting any font would shift the indexes cell formats hold.
TChartRecord::~TChartRecord() = default;

// The root has no parent, so GetRoot stops here; owner_ is set only on roots.
std::unique_ptr<TChartRecord> TChartRecord::CreateRoot(TChartTreeOwner* owner) {
  auto root = std::make_unique<TChartRecordUpdate>(nullptr, kIdChartRoot, 0);
  root->owner_ = owner;
  return root;
}

// The reference is taken before the move. An index of Count or more, or below 0, appends: for 3
// children, 3 and -1 both add at position 3.
TChartRecord& TChartRecord::Adopt(std::unique_ptr<TChartRecord> child, int32_t index) {
  TChartRecord& added = *child;
  if (index < 0 || index >= Count()) {
    children_.push_back(std::move(child));
  } else {
    children_.insert(children_.begin() + index, std::move(child));
  }
  return added;
}

TChartRecord& TChartRecord::CreateSized(uint16_t rec_id, size_t length) {
  return Adopt(MakeNode(this, rec_id, length, false), -1);
}

TChartRecord& TChartRecord::CreateCopy(std::span<const uint8_t> data, uint16_t rec_id) {
  TChartRecord& node = CreateSized(rec_id, 0);
  // The data is set after creation, so the node's length becomes the span's length.
  node.data_.assign(data.begin(), data.end());
  return node;
}

TChartRecord& TChartRecord::CreateRef(TXFont* font, uint16_t rec_id) {
  TChartRecord& node = CreateSized(rec_id, 0);
  // A FONTX node has no data; WriteNode writes its index word from the font at write time.
  node.font_ = font;
  return node;
}

TChartRecord& TChartRecord::InsertRecord(int32_t index, uint16_t rec_id, size_t length, bool is_update) {
  return Adopt(MakeNode(this, rec_id, length, is_update), index);
}

// For 10 bytes, -4 leaves 6 and -11 raises before anything is resized.
void TChartRecord::GrowData(int64_t bytes) {
  const int64_t length = static_cast<int64_t>(data_.size()) + bytes;
  if (length < 0) throw EXLSError("Invalid record");
  data_.resize(static_cast<size_t>(length), 0);
}

TChartRecord& TChartRecord::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::ERangeError("List index out of bounds");
  return *children_[static_cast<size_t>(index)];
}

int32_t TChartRecord::IndexOf(const TChartRecord& child) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // Identity is compared by address, not by id or contents.
    if (children_[static_cast<size_t>(i)].get() == &child) return i;
  }
  return -1;
}

int32_t TChartRecord::IndexOfRecord(uint16_t rec_id) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (children_[static_cast<size_t>(i)]->rec_id_ == rec_id) return i;
  }
  return -1;
}

TChartRecord* TChartRecord::FindRecord(uint16_t rec_id) const {
  const int32_t index = IndexOfRecord(rec_id);
  return index < 0 ? nullptr : children_[static_cast<size_t>(index)].get();
}

bool TChartRecord::DeleteRecord(uint16_t rec_id) {
  const int32_t index = IndexOfRecord(rec_id);
  if (index < 0) return false;
  // Erasing destroys the child with its whole subtree.
  children_.erase(children_.begin() + index);
  return true;
}

void TChartRecord::DeleteChild(const TChartRecord& child) {
  const int32_t index = IndexOf(child);
  if (index >= 0) children_.erase(children_.begin() + index);
}

TChartRecord* TChartRecord::GetRoot() {
  for (TChartRecord* node = this; node != nullptr; node = node->parent_) {
    if (node->rec_id_ == kIdChartRoot) return node;
  }
  return nullptr;
}

// Only the root's direct children are searched. The key is compared with the font-index word
// stored in the FBI data, which is the word a FONTX record carries.
TXFont* TChartRecord::FindFbiFont(uint16_t key) {
  TChartRecord* root = GetRoot();
  if (root == nullptr) return nullptr;
  for (const auto& child : root->children_) {
    if (child->rec_id_ == kIdChartFbi && child->data_.size() >= kFbiRecordLength &&
        rtl::LoadLE16(&child->data_[kFbiFontIndexAt]) == key) {
      return child->font_;
    }
  }
  return nullptr;
}

TXFonts& TChartRecord::TreeFonts() {
  TChartRecord* root = GetRoot();
  // Raises when the tree has no root or the root has no owner.
  if (root == nullptr || root->owner_ == nullptr) throw EXLSError(kParentNotExpected);
  return root->owner_->Fonts();
}

// --- templates -------------------------------------------------------------------------------

class TChartTemplateWalk {
 public:
  explicit TChartTemplateWalk(std::span<const TDefaultRecord> entries) : entries_(entries) {}

  // Walks from entry at node; returns at the END that closes this level, or after EOF.
  void Walk(TChartRecord& node, size_t& at) {
    // at is shared with nested calls, so a child level resumes the parent's position in the list.
    while (at < entries_.size()) {
      const TDefaultRecord& entry = entries_[at];
      switch (entry.rec_id) {
        case kIdEof:
          node.CreateCopy(entry.data, kIdEof);
          // Moving at to the end also stops the loops of every enclosing call.
          at = entries_.size();
          return;
        case kIdChartEnd:
          // at is left on the END; the caller's ++at steps past it.
          return;
        case kIdChartBegin:
          // Descends into the node just added; continue skips the ++at at the end of the loop,
          // because at has already been advanced.
          ++at;
          if (TChartRecord* last = node.Last()) {
            Walk(*last, at);
            ++at;  // past the END that closed the child's level
          }
          continue;
        case kIdChartFontX:
          // The template's word is the key of an FBI node made earlier from the same template;
          // with no match the reference is null.
          node.CreateRef(node.FindFbiFont(rtl::LoadLE16(entry.data.data())), kIdChartFontX);
          break;
        case kIdChartFbi: {
          TChartRecord& fbi = node.CreateCopy(entry.data, kIdChartFbi);
          // Each template FBI adds a new workbook font, so template 0 with its two FBI entries
          // adds two fonts.
          TXFont& font = node.TreeFonts().Add();
          font.SetChartOwned(true);
          fbi.font_ = &font;
          break;
        }
        case kIncludeLegendTemplate: {
          // Template 1 is walked from its own first entry into the current node, and the marker
          // entry is then passed by the ++at below.
          const TChartTemplate legend = ChartTemplate(1);
          TChartTemplateWalk nested(legend.entries);
          size_t nested_at = legend.first;
          nested.Walk(node, nested_at);
          break;
        }
        default:
          node.CreateCopy(entry.data, entry.rec_id);
          break;
      }
      ++at;
    }
  }

 private:
  std::span<const TDefaultRecord> entries_;
};

void TChartRecord::AddDefaultRecords(int32_t kind) {
  const TChartTemplate chosen = ChartTemplate(kind);
  TChartTemplateWalk walk(chosen.entries);
  size_t at = chosen.first;
  walk.Walk(*this, at);
}

// --- writing ---------------------------------------------------------------------------------

void TChartRecord::CheckFont(const TXFont* font) {
  // The font must still be in the workbook list at the index it reports, or the write fails.
  TXFonts& fonts = TreeFonts();
  if (font == nullptr || font->Index() < 0 || font->Index() >= fonts.Count() ||
      &fonts.Items(font->Index()) != font) {
    throw EXLSError("Chart font is missing");
  }
}

void TChartRecord::WriteRecords(TRecordWriter& writer) {
  WriteNode(writer, 0);
}

void TChartRecord::WriteNode(TRecordWriter& writer, int32_t depth) {
  // Depth grows by one per child level, so recursion is bounded even for a tree built by hand.
  if (depth > kMaxChartNesting) throw EXLSError("Chart records nested too deeply");
  for (const auto& owned : children_) {
    TChartRecord& child = *owned;
    switch (child.rec_id_) {
      case kIdMsoDrawing: {
        // An MSODRAWING node has no data of its own; the owner's whole drawing is written in its
        // place.
        TChartRecord* root = GetRoot();
        TEscherDrawing* drawing =
            root == nullptr || root->owner_ == nullptr ? nullptr : root->owner_->ChartDrawing();
        if (drawing == nullptr) throw EXLSError(kParentNotExpected);
        drawing->WriteRecords(writer);
        break;
      }
      case kIdChartFontX:
        CheckFont(child.font_);
        // The index comes from the font now, so a deletion in the font list carries through: a
        // font moved from 6 to 5 is written as 5.
        writer.WordRecord(kIdChartFontX, static_cast<uint16_t>(child.font_->Index()));
        break;
      case kIdChartFbi:
        if (child.data_.size() < kFbiRecordLength) throw EXLSError("Invalid record");
        CheckFont(child.font_);
        // The current index is stored into the node before the first 10 bytes are written.
        rtl::StoreLE16(&child.data_[kFbiFontIndexAt], static_cast<uint16_t>(child.font_->Index()));
        writer.Record(kIdChartFbi, std::span<const uint8_t>(child.data_).first(kFbiRecordLength));
        break;
      case kIdChartGelFrame:
        // The hook serializes the gel properties; a node without a hook is written as it stands.
        if (child.is_update_ && child.on_update_) child.on_update_(child);
        writer.Record(kIdChartGelFrame, child.data_);
        break;
      default:
        writer.Record(child.rec_id_, child.data_);
        break;
    }
    // BEGIN and END are written only for nodes that have children.
    if (!child.children_.empty()) {
      writer.Record(kIdChartBegin, {});
      child.WriteNode(writer, depth + 1);
      writer.Record(kIdChartEnd, {});
    }
  }
}

// --- loading ---------------------------------------------------------------------------------

void TChartRecord::ReadRecords(TBiffRecordCursor& records, TXFonts& fonts) {
  // level is the node that records are appended to; BEGIN moves it to the last child and END back
  // to the parent.
  TChartRecord* level = this;
  int32_t depth = 0;
  while (!records.AtEnd()) {
    // The id is only peeked, because the drawing reader takes its records from the cursor itself.
    const uint16_t rec_id = *records.PeekId();
    if (rec_id == kIdMsoDrawing) {
      TChartRecord* root = GetRoot();
      if (root == nullptr || root->owner_ == nullptr) throw EXLSError(kParentNotExpected);
      // An empty placeholder marks where the drawing is written back.
      level->CreateSized(kIdMsoDrawing, 0);
      const size_t before = records.Position();
      root->owner_->ReadChartDrawing(records);
      // If the reader consumed nothing, the record is skipped so the loop still moves on.
      if (records.Position() == before) records.Next();
      continue;
    }
    const TBiffRecord record = records.Next();
    switch (rec_id) {
      case kIdEof:
        level->CreateSized(kIdEof, 0);
        return;
      case kIdChartEnd:
        // An END at depth 0 closes the level this call began at, and the cursor is left after it.
        if (depth == 0) return;
        level = level->parent_;
        --depth;
        break;
      case kIdChartBegin:
        // BEGIN must follow a record at this level to open that record's children.
        if (level->Last() == nullptr) throw EXLSError("Invalid record");
        // The 65th nested BEGIN raises.
        if (++depth > kMaxChartNesting) throw EXLSError("Chart records nested too deeply");
        level = level->Last();
        break;
      case kIdChartFontX: {
        if (record.body.size() < 2) throw EXLSError("Invalid record");
        const uint16_t index = rtl::LoadLE16(record.body.data());
        // A FONTX first takes the font of an FBI with the same key, so chart fonts are found by
        // the index word the file gave them, and otherwise the workbook font at that index.
        TXFont* font = level->FindFbiFont(index);
        if (font == nullptr) {
          if (index >= fonts.Count()) throw EXLSError("Invalid font index");
          font = &fonts.Items(index);
        }
        level->CreateRef(font, kIdChartFontX);
        break;
      }
      case kIdChartFbi: {
        if (record.body.size() < kFbiRecordLength) throw EXLSError("Invalid record");
        const uint16_t index = rtl::LoadLE16(&record.body[kFbiFontIndexAt]);
        if (index >= fonts.Count()) throw EXLSError("Invalid font index");
        // The 14-byte node gets the 10 bytes of the record; the last 4 stay zero.
        TChartRecord& fbi = level->CreateSized(kIdChartFbi, kFbiNodeLength);
        std::copy_n(record.body.begin(), kFbiRecordLength, fbi.data_.begin());
        fbi.font_ = &fonts.Items(index);
        fbi.font_->SetChartOwned(true);
        break;
      }
      case kIdChartGelFrame: {
        // Loaded gel frames are update nodes, so a view attached later can rebuild them.
        TChartRecord& gel = level->InsertRecord(-1, kIdChartGelFrame, 0, true);
        gel.data_.assign(record.body.begin(), record.body.end());
        // Following CONTINUE and GELFRAME records are joined into one body, which undoes the split
        // made when a long record is written.
        while (!records.AtEnd() &&
               (*records.PeekId() == kIdContinue || *records.PeekId() == kIdChartGelFrame)) {
          const TBiffRecord more = records.Next();
          gel.data_.insert(gel.data_.end(), more.body.begin(), more.body.end());
        }
        break;
      }
      default:
        level->CreateCopy(record.body, rec_id);
        break;
    }
  }
}

}  // namespace workbook
