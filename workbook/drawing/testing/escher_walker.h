#pragma once
// Test support: an OfficeArt walker over written records. It joins the drawing group (with its
// CONTINUE records) and each sheet's MSODRAWING records into OfficeArt streams, checks that
// every container's length is exactly the sum of what it holds, and collects the DGG, the
// drawings and their shape ids, so that tests can check ids against the clusters and counts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "workbook/drawing/testing/record_capture.h"

namespace workbook::testing {

struct WalkedDgg {
  uint32_t max_shape_id = 0, clusters_plus_one = 0, saved_shapes = 0, saved_drawings = 0;
  std::vector<std::pair<uint32_t, uint32_t>> clusters;  // drawing id, shape ids used
  int32_t pictures = 0;
};

struct WalkedDrawing {
  uint32_t drawing_id = 0;
  uint32_t dg_count = 0, dg_next_id = 0;
  std::vector<uint32_t> shape_ids;  // every SP, the root first
};

struct EscherWalk {
  std::vector<std::string> faults;
  bool has_dgg = false;
  WalkedDgg dgg;
  std::vector<WalkedDrawing> drawings;

  // Shape ids inside the clusters of their drawing, and DGG counts equal to what was written.
  void CheckIdsAndCounts() {
    uint32_t shapes = 0;
    for (const WalkedDrawing& drawing : drawings) {
      shapes += static_cast<uint32_t>(drawing.shape_ids.size());
      if (drawing.dg_count != drawing.shape_ids.size()) faults.push_back("DG count differs from the shapes");
      for (const uint32_t id : drawing.shape_ids) {
        uint32_t block = id / 1024 * 1024;
        bool in_block = false;
        uint32_t index = 0;
        for (const auto& [dg, used] : dgg.clusters) {
          ++index;
          (void)used;
          if (dg == drawing.drawing_id && BlockOf(dg, index) == block) in_block = true;
        }
        if (!in_block) faults.push_back("shape id " + std::to_string(id) + " outside its drawing's blocks");
        if (id >= dgg.max_shape_id) faults.push_back("shape id past the largest id");
      }
    }
    if (has_dgg) {
      if (dgg.saved_shapes != shapes)
        faults.push_back("DGG shape count " + std::to_string(dgg.saved_shapes) + " for " +
                         std::to_string(shapes) + " shapes");
      if (dgg.saved_drawings != drawings.size()) faults.push_back("DGG drawing count differs");
      if (dgg.clusters_plus_one != dgg.clusters.size() + 1) faults.push_back("DGG cluster count differs");
    }
  }

  // Blocks are handed out in the order of the drawings' needs; the writer's clusters carry the
  // block they describe implicitly, so tests name them through the shapes: each cluster of a
  // drawing covers the block of the shapes it counts.
  uint32_t BlockOf(uint32_t dg, uint32_t cluster_index) const {
    auto found = cluster_blocks.find({dg, cluster_index});
    return found == cluster_blocks.end() ? UINT32_MAX : found->second;
  }
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> cluster_blocks;
};

class EscherWalker {
 public:
  explicit EscherWalker(EscherWalk& walk) : walk_(walk) {}

  // Walks the records of a whole workbook stream (globals and sheets).
  void WalkRecords(const std::vector<CapturedRecord>& records) {
    std::vector<uint8_t> group;
    std::vector<uint8_t> drawing;
    bool in_group = false;
    bool in_drawing = false;
    auto end_drawing = [&] {
      if (!drawing.empty()) WalkStream(drawing, false);
      drawing.clear();
      in_drawing = false;
    };
    for (const CapturedRecord& record : records) {
      if (record.id == kIdMsoDrawingGroup) {
        group = record.body;
        in_group = true;
        continue;
      }
      if (record.id == kIdContinue && in_group) {
        group.insert(group.end(), record.body.begin(), record.body.end());
        continue;
      }
      if (in_group) {
        WalkStream(group, true);
        in_group = false;
      }
      if (record.id == kIdMsoDrawing) {
        drawing.insert(drawing.end(), record.body.begin(), record.body.end());
        in_drawing = true;
        continue;
      }
      if (record.id == kIdEof || record.id == kIdBof) end_drawing();
      (void)in_drawing;
    }
    if (in_group) WalkStream(group, true);
    end_drawing();
    AssignBlocks();
  }

 private:
  void Fault(const std::string& text) { walk_.faults.push_back(text); }

  // Records of bytes [at, end): each within the bounds, containers walked inside.
  void WalkStream(const std::vector<uint8_t>& bytes, bool group) {
    size_t at = 0;
    while (at < bytes.size()) at = WalkRecord(bytes, at, bytes.size(), group);
  }

  size_t WalkRecord(const std::vector<uint8_t>& bytes, size_t at, size_t end, bool group) {
    if (end - at < 8) {
      Fault("record header cut at " + std::to_string(at));
      return end;
    }
    const uint16_t first = rtl::LoadLE16(&bytes[at]);
    const uint16_t type = rtl::LoadLE16(&bytes[at + 2]);
    const uint32_t length = rtl::LoadLE32(&bytes[at + 4]);
    const size_t body = at + 8;
    if (length > end - body) {
      Fault("record 0x" + Hex(type) + " runs past its container");
      return end;
    }
    const size_t stop = body + length;
    if ((first & 0xF) == 0xF) {
      if (type == 0xF002) walk_.drawings.push_back({});
      size_t inner = body;
      while (inner < stop) inner = WalkRecord(bytes, inner, stop, group);
      if (inner != stop) Fault("container 0x" + Hex(type) + " lengths do not add up");
      if (type == 0xF001) walk_.dgg.pictures = first >> 4;
      return stop;
    }
    if (type == 0xF006 && length >= 16) {
      walk_.has_dgg = true;
      WalkedDgg& dgg = walk_.dgg;
      dgg.max_shape_id = rtl::LoadLE32(&bytes[body]);
      dgg.clusters_plus_one = rtl::LoadLE32(&bytes[body + 4]);
      dgg.saved_shapes = rtl::LoadLE32(&bytes[body + 8]);
      dgg.saved_drawings = rtl::LoadLE32(&bytes[body + 12]);
      for (size_t c = body + 16; c + 8 <= stop; c += 8) {
        dgg.clusters.push_back({rtl::LoadLE32(&bytes[c]), rtl::LoadLE32(&bytes[c + 4])});
      }
    } else if (type == 0xF008 && length == 8 && !walk_.drawings.empty()) {
      WalkedDrawing& drawing = walk_.drawings.back();
      drawing.drawing_id = first >> 4;
      drawing.dg_count = rtl::LoadLE32(&bytes[body]);
      drawing.dg_next_id = rtl::LoadLE32(&bytes[body + 4]);
    } else if (type == 0xF00A && length == 8 && !walk_.drawings.empty()) {
      walk_.drawings.back().shape_ids.push_back(rtl::LoadLE32(&bytes[body]));
    }
    (void)group;
    return stop;
  }

  // The n-th cluster of a drawing stands for the n-th block its shape ids fall into.
  void AssignBlocks() {
    for (const WalkedDrawing& drawing : walk_.drawings) {
      std::vector<uint32_t> blocks;
      for (const uint32_t id : drawing.shape_ids) {
        const uint32_t block = id / 1024 * 1024;
        if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
      }
      uint32_t index = 0;
      size_t nth = 0;
      for (const auto& [dg, used] : walk_.dgg.clusters) {
        ++index;
        if (dg != drawing.drawing_id) continue;
        const uint32_t block = nth < blocks.size() ? blocks[nth] : UINT32_MAX;
        walk_.cluster_blocks[{dg, index}] = block;
        // The used count covers the ids written in that block.
        uint32_t highest = 0;
        for (const uint32_t id : drawing.shape_ids) {
          if (id / 1024 * 1024 == block) highest = std::max(highest, id - block + 1);
        }
        if (block != UINT32_MAX && highest > used) Fault("cluster counts fewer ids than its shapes use");
        ++nth;
      }
    }
  }

  static std::string Hex(uint16_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
  }

  EscherWalk& walk_;
};

}  // namespace workbook::testing
