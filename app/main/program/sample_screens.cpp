/*
 * Fills four sample screens in a fixed order and hands each one to the caller's save callback,
 * with a PNG path under folder. The Data Entry page is filled field by field, the Historical Data
 * page loads a sample, the search dialog is shown on its second row and closed, and the
 * measured-data popup is filled, shown and hidden. The callback does the capturing; this code only
 * arranges each widget before calling it.
 */
#include "app/main/program/sample_screens.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <string>
#include <vector>

#include "app/data_grid.h"
#include "app/date_picker.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/main/page_control.h"
#include "app/prompts.h"
#include "app/string_grid.h"
#include "platform/rtl/date_time.h"

namespace app {
namespace {

// The engine is chosen before cmdLoadMeasureGrid, and the loop below then fills the grid that call
// loaded.
void FillEntryPage(TFormMain& main) {
  main.PageControl1().setCurrentIndex(pgDataEntry);
  auto& c = const_cast<TSamplePageControls&>(main.Entry().Fields);
  c.EngineCombo->setCurrentIndex(c.EngineCombo->findText("ME PORT"));
  main.cmdLoadMeasureGrid();
  c.DateSampled->SetDate(rtl::EncodeDate(2009, 4, 30));
  c.EngineRunningHours->setText("13500");
  c.DateLanded->SetText("5/2/2009");
  c.Port->setText("ROTTERDAM");
  c.Humidity->setText("55.5");
  c.DripDrained->setText("3.2");
  c.WaterDrained->setText("0.4");
  c.ActualSpeed->setText("92");
  c.ActualOutput->setText("85");
  c.ComboUnitAO->setCurrentIndex(3);
  c.AverageFuelOilConsumption->setText("45");
  c.CylOilFeedConsumption->setText("120");
  c.Temperature->setText("41");
  c.Pressure->setText("2.1");
  c.Viscosity->setText("380");
  c.SulphurInFuel->setText("3.5");
  c.SILevel->setText("12");
  c.ALLevel->setText("8");
  c.VLevel->setText("90");
  c.Sodium->setText("20");
  c.ComboUnitCOFR->setCurrentIndex(1);
  c.actualLoad->setChecked(true);
  c.CylOilFeedRate->setText("1.2");
  // Each array holds one value per unit column, 1 to 6, written to grid rows 3, 4 and 5; unit 6
  // gets empty cells, in line with the remark set below.
  const char* const iron[] = {"45", "52.25", "48", "61", "39", ""};
  const char* const bn[] = {"38.5", "36", "37.2", "33.1", "39.5", ""};
  const char* const water[] = {"0.4", "0.35", "0.3", "0.5", "0.2", ""};
  for (int unit = 1; unit <= 6; ++unit) {
    c.MeasuredDataGrid->SetCell(3, unit, iron[unit - 1]);
    c.MeasuredDataGrid->SetCell(4, unit, bn[unit - 1]);
    c.MeasuredDataGrid->SetCell(5, unit, water[unit - 1]);
  }
  c.Remarks->setPlainText("Unit 6 not drained: drain cock blocked.");
}

}  // namespace

void SaveSampleScreens(TApplicationForms& forms, const std::string& folder, const TSaveScreen& save) {
  TFormMain& main = forms.FormMain();
  FillEntryPage(main);
  save(main, folder + "/samples-1-data-entry-filled.png");

  main.PageControl1().setCurrentIndex(pgHistoricalData);
  main.RefillSampleList();
  main.LoadSampleIntoHistory(5);
  save(main, folder + "/samples-2-historical-data-loaded.png");

  TFormSearchEngineData& search = forms.FormSearchEngineData();
  search.show();
  search.SearchResultGrid().Model().MoveToRow(1);
  save(search, folder + "/samples-3-search-dialog.png");
  // done(mrCancel) closes the dialog with the cancel result before the popup is arranged.
  search.done(mrCancel);

  TFormMeasuredData& popup = forms.FormMeasuredData();
  // The sample's feed rate first: typing it copies it into every unit row.
  popup.CylOilFeedRate().setText("0.85");
  popup.ComboUnitCOFR().setCurrentIndex(1);
  // The grid is loaded only after the feed rate and its unit are set.
  popup.LoadSampleGrid();
  popup.show();
  save(popup, folder + "/samples-4-measured-data-popup.png");
  popup.hide();
}

}  // namespace app
