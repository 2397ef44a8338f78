#pragma once
// TFormDataSheet: the holder of the engine data sheet report, the seventh form made at start-up.
// It is never shown itself. It keeps the report as data - the layout, the captions of the labels
// by name and the lines of the two memos - which the filling operations set and the renderer
// paints onto a printer or a PDF file, one page for the header and the field grid and one for
// the remarks.

#include <map>
#include <string>
#include <vector>

#include "app/print_report.h"
#include "app/reports/report_layout.h"
#include "app/vessel_form.h"

namespace app {

class TFormDataSheet final : public TVesselForm, public TPrintableReport {
 public:
  explicit TFormDataSheet(QWidget* parent = nullptr);

  const TReportLayout& Layout() const { return layout_; }

  // The caption of a label: its name until something sets it.
  const std::string& Caption(const std::string& label) const;
  void SetCaption(const std::string& label, std::string text);
  const std::map<std::string, std::string>& Captions() const { return captions_; }

  // The lines of the memos Remarks1 and Remarks2.
  const std::vector<std::string>& MemoLines(const std::string& memo) const;
  void AddMemoLine(const std::string& memo, std::string line);
  void ClearMemo(const std::string& memo);

  // Every value label but ShipName, LloydsNo and NoOfSamples empty, the mark labels at their
  // unticked captions, both memos empty.
  void ResetReport();

  // Letter, portrait, 12.7 mm margins; page 1 the header and the field grid, page 2 the remarks.
  void SetUpPage(QPagedPaintDevice& device) const override;
  void PaintPages(QPagedPaintDevice& device) const override;

 private:
  TReportLayout layout_;
  std::map<std::string, std::string> captions_;
  std::map<std::string, std::vector<std::string>> memos_;
};

}  // namespace app
