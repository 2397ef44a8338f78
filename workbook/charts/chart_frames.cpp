/*
 * Gives a chart frame its formats and a gel fill whose properties live in a TOPT table. TGelFrame
 * reads the table from the OfficeArt records of its GELFRAME node, and the node's bytes are
 * rebuilt from that table just before the node is written. The table is shared by pointer between
 * the view and the node's update hook. TPaintFrame binds its line, area and gel views to the first
 * child of each id. Adding a gel frame can also make the chart's own drawing and place an
 * MSODRAWING node in the root.
 */
#include "workbook/charts/chart_frames.h"

#include "platform/rtl/byte_order.h"
#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/drawing/escher_bytes.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

// Property id of the fill picture: SetDefaultFill adds it as a complex property and PictureType
// looks it up.
constexpr uint16_t kGelFillPicture = 0x0186;

// Replaces the node's bytes with the serialized table; the extra 8 bytes reserved cover the record
// header written in front of the property data.
void Rebuild(TChartRecord& node, const TOPT& properties) {
  std::vector<uint8_t>& data = node.Bytes();
  data.clear();
  data.reserve(static_cast<size_t>(properties.DataSize()) + 8);
  properties.WriteToBuffer(data, true);
}

}  // namespace

// The table exists from construction on, so the hook and the accessors never meet a null pointer.
TGelFrame::TGelFrame() : properties_(std::make_shared<TOPT>()) {}

void TGelFrame::HookRebuild() {
  TChartRecord& node = Node();
  // The lambda captures the shared_ptr, not this, so the hook stays usable after the view is gone,
  // and any later change to the same table shows up at the next write.
  node.SetOnUpdate([properties = properties_](TChartRecord& gel) { Rebuild(gel, *properties); });
}

void TGelFrame::Attach(TChartRecord* node) {
  TRecordObject::Attach(node);
  if (node == nullptr) return;
  if (node->IsUpdate()) HookRebuild();
  // Clearing first keeps properties from an earlier node out of the table; with a null node the
  // table is left as it was.
  properties_->Clear();
  std::span<const uint8_t> data = node->Data();
  bool first = true;
  while (!data.empty()) {
    if (data.size() < 8) throw EXLSError("Invalid record");
    const uint16_t ver_inst = rtl::LoadLE16(&data[0]);
    const uint16_t type = rtl::LoadLE16(&data[2]);
    const uint32_t length = rtl::LoadLE32(&data[4]);
    // The first OfficeArt record must be OPT; records after it of any other type are skipped
    // without being read.
    if (first && type != kEscherOpt) throw EXLSError("First MSO record in Gelframe is not OPT");
    first = false;
    // Comparing with size minus 8 keeps 8 + length from overflowing: with 20 bytes left, a length
    // of 12 passes and 13 raises.
    if (length > data.size() - 8) throw EXLSError("Invalid record");
    // The upper 12 bits of the first header word (the instance) go to ReadFromBuffer with the
    // record body.
    if (type == kEscherOpt)
      properties_->ReadFromBuffer(data.subspan(8, length), static_cast<uint16_t>(ver_inst >> 4));
    data = data.subspan(8 + length);
  }
  // The bytes of an update node now live only in the table; the hook rebuilds them when the node
  // is written.
  if (node->IsUpdate()) node->Bytes().clear();
}

void TGelFrame::SetDefaultFill() {
  TChartRecord& node = Node();
  TOPT& table = *properties_;
  table.Clear();
  table.AddValue(0x0180, 7);
  table.AddValue(0x0181, 0x08000009);
  table.AddValue(0x0182, 0x00010000);
  table.AddValue(0x0183, 0x08000016);
  table.AddValue(0x0184, 0x00010000);
  table.AddValue(0x0185, 0x100000F4);
  table.AddComplex(kGelFillPicture, 0, true);
  table.AddComplex(0x0187, 0);
  for (uint16_t id = 0x0188; id <= 0x018B; ++id) table.AddValue(id, 0);
  table.AddValue(0x018C, 100);
  for (uint16_t id = 0x018D; id <= 0x0196; ++id) table.AddValue(id, 0);
  table.AddComplex(0x0197, 0);
  for (uint16_t id = 0x0198; id <= 0x019B; ++id) table.AddValue(id, 0);
  table.AddValue(0x019C, 0x40000003);
  table.AddValue(0x01BF, 0x001F001C);
  table.UpdateCount();
  (void)node;
  // Hooks the node whatever its kind, so the default table is serialized into the node at write
  // time.
  HookRebuild();
}

TMSOBlipType TGelFrame::PictureType() const {
  Node();
  const int32_t index = properties_->IndexOfProp(kGelFillPicture);
  if (index < 0) return msoblipERROR;
  const std::vector<uint8_t>& data = properties_->PropDataAt(index);
  // The picture's first little-endian header word is needed; its upper 12 bits pick the kind, and
  // any value not listed gives msoblipUNKNOWN.
  if (data.size() < 2) return msoblipERROR;
  switch (rtl::LoadLE16(data.data()) >> 4) {
    case 0x3D4:
      return msoblipEMF;
    case 0x216:
      return msoblipWMF;
    case 0x542:
      return msoblipPICT;
    case 0x46A:
      return msoblipJPEG;
    case 0x6E0:
      return msoblipPNG;
    case 0x7A8:
      return msoblipDIB;
    default:
      return msoblipUNKNOWN;
  }
}

// A null node detaches all three child views.
void TPaintFrame::Attach(TChartRecord* node) {
  TRecordObject::Attach(node);
  line_.Attach(node == nullptr ? nullptr : node->FindRecord(kIdChartLineFormat));
  area_.Attach(node == nullptr ? nullptr : node->FindRecord(kIdChartAreaFormat));
  gel_.Attach(node == nullptr ? nullptr : node->FindRecord(kIdChartGelFrame));
}

void TPaintFrame::SetHasGelFrame(bool on) {
  TChartRecord& frame = Node();
  // Returns early when the frame already has, or lacks, a gel frame, so no duplicate GELFRAME is
  // added.
  if (on == HasGelFrame()) return;
  if (!on) {
    // Removes the first GELFRAME child and detaches the view, so HasGelFrame then reports false.
    frame.DeleteRecord(kIdChartGelFrame);
    gel_.Attach(nullptr);
    return;
  }
  TChartRecord* root = frame.GetRoot();
  // The root is looked up before the tree is changed, so this error leaves the frame untouched.
  if (root == nullptr) throw EXLSError("Can not find chart root record");
  // Appended as an update node, because WriteNode runs the rebuild hook only for update nodes.
  TChartRecord& gel = frame.InsertRecord(-1, kIdChartGelFrame, 0, true);
  gel_.Attach(&gel);
  gel_.SetDefaultFill();
  if (root->Owner() == nullptr) throw EXLSError("Chart record parent is not of excpected type");
  // Only a drawing made just now gets an MSODRAWING node, placed right after the root's PROTECT
  // record; the owner's drawing is then written at that spot.
  if (root->Owner()->EnsureChartDrawing()) {
    const int32_t protect = root->IndexOfRecord(kIdProtect);
    if (protect < 0) throw EXLSError("Can not find insertion point for MSODRAWING");
    root->InsertRecord(protect + 1, kIdMsoDrawing, 0, false);
  }
}

}  // namespace workbook
