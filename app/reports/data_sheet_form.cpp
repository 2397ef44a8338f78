/*
 * Keeps the data sheet report as plain data: a caption for each label name and a list of lines for
 * each memo, painted through the shared layout. The constructor creates every value label, every
 * mark label and both memos. The accessors use at(), so getting or setting a name not created here
 * throws std::out_of_range instead of adding it. ResetReport brings the sheet back to empty values
 * and unticked marks, and printing hands the same maps to the renderer.
 */
#include "app/reports/data_sheet_form.h"

#include "app/reports/data_sheet_layout.h"
#include "app/reports/data_sheet_renderer.h"

namespace app {

TFormDataSheet::TFormDataSheet(QWidget* parent)
    : TVesselForm("FormDataSheet", "Engine Data Sheet", parent), layout_(BuildDataSheetLayout()) {
  // The report's printable width: 720 pixels at 96 per inch on a Letter page.
  resize(layout_.PageWidth, layout_.PageHeight);
  // The layout's own captions of the value labels are their names.
  for (const std::string& name : DataSheetValueLabels()) captions_[name] = name;
  // These construction captions are not the reset ones: BHP here but Bhp after a reset, 100% MCR
  // here but empty after a reset.
  const std::pair<const char*, const char*> marks[] = {
      {"MaxOutputkW", "kW"},
      {"ActualOutputkW", "kW"},
      {"MaxOutputBhp", "BHP"},
      {"ActualOutputBhp", "BHP"},
      {"LoadDependent", "Load dependent"},
      {"SulphurDependent", "Sulphur dependent"},
      {"RPMDependent", "rpm dependent"},
      {"MEPDependent", "MEP dependent"},
      {"LubricatorDetail", "LubricatorDetail"},
      {"PistonRingsYes", "Yes"},
      {"PistonRingsNo", "No"},
      {"actualLoad", "Actual Load"},
      {"MCR", "100% MCR"},
  };
  for (const auto& [name, caption] : marks) captions_[name] = caption;
  // operator[] creates both memos empty. Without this, MemoLines, AddMemoLine and ClearMemo would
  // throw for them.
  memos_["Remarks1"];
  memos_["Remarks2"];
}

const std::string& TFormDataSheet::Caption(const std::string& label) const {
  return captions_.at(label);
}

void TFormDataSheet::SetCaption(const std::string& label, std::string text) {
  // at() keeps the set of labels fixed: a misspelt name throws instead of adding a caption under a
  // new name.
  captions_.at(label) = std::move(text);
}

const std::vector<std::string>& TFormDataSheet::MemoLines(const std::string& memo) const {
  return memos_.at(memo);
}

void TFormDataSheet::AddMemoLine(const std::string& memo, std::string line) {
  memos_.at(memo).push_back(std::move(line));
}

void TFormDataSheet::ClearMemo(const std::string& memo) {
  memos_.at(memo).clear();
}

void TFormDataSheet::ResetReport() {
  for (const std::string& name : DataSheetValueLabels()) {
    // These three are kept so that a vessel and a unit count written for this sheet survive the
    // reset.
    if (name != "ShipName" && name != "LloydsNo" && name != "NoOfSamples") captions_[name].clear();
  }
  const std::pair<const char*, const char*> marks[] = {
      {"MaxOutputBhp", "Bhp"},       {"ActualOutputBhp", "Bhp"},
      {"MaxOutputkW", "kW"},         {"ActualOutputkW", "kW"},
      {"LoadDependent", ""},         {"SulphurDependent", ""},
      {"RPMDependent", ""},          {"MEPDependent", ""},
      {"LubricatorDetail", ""},      {"MCR", ""},
      {"PistonRingsYes", "Yes"},     {"PistonRingsNo", "No"},
      {"actualLoad", "Actual Load"},
  };
  for (const auto& [name, caption] : marks) captions_[name] = caption;
  ClearMemo("Remarks1");
  ClearMemo("Remarks2");
}

void TFormDataSheet::SetUpPage(QPagedPaintDevice& device) const {
  SetUpDataSheetPage(device);
}

void TFormDataSheet::PaintPages(QPagedPaintDevice& device) const {
  RenderDataSheet(layout_, captions_, memos_, device);
}

}  // namespace app
