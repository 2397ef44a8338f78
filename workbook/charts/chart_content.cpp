/*
 * Binds the views of one chart to a record tree. Bind first detaches every view, then walks either
 * the root itself or, when the root opens with BOF, its CHART child. Each direct child of the
 * walked record is dispatched by record id to the series, default texts, labels, frame, plot area
 * or sheet properties. FillNew builds the tree from the template before binding. The sheet option
 * accessors read and write bits 1 and 2 of the SHTPROPS flags in place.
 */
#include "workbook/charts/chart_content.h"

#include <string>

#include "platform/rtl/byte_order.h"
#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

constexpr char kNoChartRecord[] = "Can not find CHART record.";

// A sheet name as a formula names it: in single quotes, inner quotes doubled.
std::u16string QuotedSheetName(std::u16string_view name) {
  std::u16string quoted = u"'";
  for (char16_t c : name) {
    quoted.push_back(c);
    // For example, Bob's becomes 'Bob''s'.
    if (c == u'\'') quoted.push_back(c);
  }
  return quoted + u"'";
}

}  // namespace

void TChartContent::Unbind() {
  // Clears every view, so a Bind that throws early leaves none pointing into an old tree.
  root_ = nullptr;
  chart_ = nullptr;
  sheet_props_ = nullptr;
  default_text_a_.Attach(nullptr);
  default_text_b_.Attach(nullptr);
  labels_.Clear();
  series_.Clear();
  series_.SetChart(nullptr, formulas_);
  plot_area_.Attach(nullptr);
  frame_.Attach(nullptr);
}

void TChartContent::Bind(TChartRecord* root) {
  Unbind();
  if (root == nullptr) throw EXLSError(kNoChartRecord);
  TChartRecord* walked = root;
  // chart_ is set only on this path; a root without BOF is walked as the CHART record itself and
  // chart_ stays null.
  if (root->Count() > 0 && root->Items(0).RecId() == kIdBof) {
    walked = root->FindRecord(kIdChart);
    if (walked == nullptr) throw EXLSError(kNoChartRecord);
    chart_ = walked;
  }
  root_ = root;
  // The series get the walked record and the formula handler before any series view is added.
  series_.SetChart(walked, formulas_);
  for (int32_t i = 0; i < walked->Count(); ++i) {
    TChartRecord& child = walked->Items(i);
    switch (child.RecId()) {
      case kIdChartSeries:
        series_.AddView(child);
        break;
      case kIdChartDefaultText: {
        // DEFAULTTEXT must be followed by TEXT. The throw leaves views bound earlier in the walk
        // attached.
        if (i + 1 >= walked->Count() || walked->Items(i + 1).RecId() != kIdChartText) {
          throw EXLSError("Excpected Chart record missing: TEXT");
        }
        // A DEFAULTTEXT body shorter than 2 bytes reads as 0, which matches neither default text.
        const uint16_t which = child.Length() >= 2 ? rtl::LoadLE16(child.Data().data()) : 0;
        // The paired TEXT is skipped so it is not also added as a label; for values other than 2
        // or 3 it is consumed without attaching anything.
        ++i;
        if (which == 2) default_text_a_.Attach(&walked->Items(i));
        if (which == 3) default_text_b_.Attach(&walked->Items(i));
        break;
      }
      case kIdChartText:
        labels_.Add().Attach(&child);
        break;
      case kIdChartFrame:
        frame_.Attach(&child);
        break;
      case kIdChartAxisParent:
        plot_area_.Attach(&child);
        break;
      case kIdChartShtProps:
        sheet_props_ = &child;
        break;
      default:
        break;
    }
  }
}

void TChartContent::FillNew(TChartRecord& root, std::u16string_view values_sheet) {
  root.AddDefaultRecords(0);
  Bind(&root);
  // The template's values name EXTERNSHEET entry 0, which a workbook without formulas never
  // writes: the handler encodes them again, so that the entry they name exists.
  if (formulas_ != nullptr && series_.Count() > 0) {
    // For example, a sheet named Data gives 'Data'!$A$1:$A$10.
    series_.Items(0).SetValues(QuotedSheetName(values_sheet) + u"!$A$1:$A$10");
  }
}

TChartSheetOptions TChartContent::SheetOptions() const {
  if (sheet_props_ == nullptr || sheet_props_->Length() < 2) throw EXLSError("Property has no data");
  // For example, flags 0x0006 give options 3, and flags 0x0001 give 0.
  return static_cast<TChartSheetOptions>((rtl::LoadLE16(sheet_props_->Data().data()) >> 1) & 0x03);
}

void TChartContent::SetSheetOptions(TChartSheetOptions options) {
  if (sheet_props_ == nullptr || sheet_props_->Length() < 2) throw EXLSError("Property has no data");
  uint8_t* flags = sheet_props_->Data().data();
  // Bits 1 and 2 are cleared and replaced while the rest stay. For example, flags 0x0001 with
  // options 0x02 become 0x0005.
  rtl::StoreLE16(flags, static_cast<uint16_t>((rtl::LoadLE16(flags) & ~0x0006) | ((options & 0x03) << 1)));
}

}  // namespace workbook
