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
#include "engine/query/query_component.h"
#include "platform/rtl/date_time.h"

namespace app {
namespace {

void Exec(const std::string& statement) {
  qvx::TQVXQuery query;
  query.SetDatabaseName(kShipDatabaseName);
  query.SetSQL(statement);
  query.ExecSQL();
}

struct TScreenSample {
  const char* Engine;
  const char* Date;
  const char* Hours;
  const char* Output;
  const char* Unit;
  const char* Sulphur;
  const char* FeedRate;
};

constexpr TScreenSample kScreenSamples[] = {
    {"1", "1/12/2009", "11850", "82", "% MCR", "3.1", "1.15"},
    {"2", "2/3/2009", "4210", "1450", "KW", "0.1", "0.9"},
    {"1", "2/21/2009", "12230", "9800", "KW", "3.4", "1.2"},
};

void FillDatabase() {
  Exec("INSERT INTO Lubricant (ProductName) VALUES ('CYLTECH 70')");
  Exec(
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders) VALUES "
      "('MAIN ENGINE', 'MAN B&W', '6S60MC-C', 1, 6)");
  Exec(
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders) VALUES "
      "('AUX ENGINE 1', 'WARTSILA', '6L20', 1, 3)");
  for (int unit = 1; unit <= 6; ++unit)
    Exec("INSERT INTO Cylinder VALUES (1,1," + std::to_string(unit) + ",'Y')");
  for (int unit = 1; unit <= 3; ++unit)
    Exec("INSERT INTO Cylinder VALUES (2,1," + std::to_string(unit) + ",'Y')");
  for (const TScreenSample& sample : kScreenSamples) {
    Exec(std::string(
             "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed, "
             "ActualOutput, ActualOutputUnit, SulphurInFuel, ALLevel, SILevel, VLevel, Viscosity, Sodium, "
             "AvgFuelOilConsumption, CylOilFeedConsumption, CylOilFeedRate, CylOilFeedRateUnit, MeasuredAt, "
             "Pressure, Temperature, Humidity, Remarks) VALUES (") +
         sample.Engine + ", 'ROTTERDAM', '" + sample.Date + "', " + sample.Hours + ", 92, " + sample.Output +
         ", '" + sample.Unit + "', " + sample.Sulphur + ", 8, 12, 90, 380, 20, 45, 120, " + sample.FeedRate +
         ", 'g/kWh', 'ACTUALLOAD', 2.1, 41, 55.5, 'Liner wear normal, rings free.')");
  }
  const char* const readings[] = {
      "1,1,1,45,38.5,0.4,1.2", "1,2,1,52.25,36,0.35,1.2", "1,4,1,61,33.1,0.5,1.2",  "1,3,1,48,37.2,0.3,1.2",
      "1,5,1,39,39.5,0.2,1.2", "1,6,1,57,34.8,0.45,1.2",  "3,1,1,47,37.5,0.4,1.2",  "3,2,1,55,35.5,0.35,1.2",
      "3,3,1,49,36.8,0.3,1.2", "3,4,1,66,32.4,0.6,1.2",   "3,5,1,41,38.9,0.25,1.2", "3,6,1,59,34.1,0.5,1.2"};
  for (const char* reading : readings) Exec(std::string("INSERT INTO MeasuredData VALUES (") + reading + ")");
  // Unit 6 of the newest sample was not measured.
  Exec("UPDATE MeasuredData SET Iron = null, Bn = null, Water = null WHERE SampleID = 3 AND UnitNo = 6");
}

void FillEntryPage(TFormMain& main) {
  main.PageControl1().setCurrentIndex(pgDataEntry);
  auto& c = const_cast<TSamplePageControls&>(main.Entry().Fields);
  c.EngineCombo->setCurrentIndex(c.EngineCombo->findText("MAIN ENGINE"));
  main.cmdLoadMeasureGrid();
  c.DateSampled->SetDate(rtl::EncodeDate(2009, 3, 7));
  c.EngineRunningHours->setText("12500");
  c.DateLanded->SetText("3/9/2009");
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
  FillDatabase();
  FillEntryPage(main);
  save(main, folder + "/samples-1-data-entry-filled.png");

  main.PageControl1().setCurrentIndex(pgHistoricalData);
  main.RefillSampleList();
  main.LoadSampleIntoHistory(3);
  save(main, folder + "/samples-2-historical-data-loaded.png");

  TFormSearchEngineData& search = forms.FormSearchEngineData();
  search.show();
  search.SearchResultGrid().Model().MoveToRow(1);
  save(search, folder + "/samples-3-search-dialog.png");
  search.done(mrCancel);

  TFormMeasuredData& popup = forms.FormMeasuredData();
  popup.LoadSampleGrid();
  popup.CylOilFeedRate().setText("1.2");
  popup.ComboUnitCOFR().setCurrentIndex(1);
  popup.show();
  save(popup, folder + "/samples-4-measured-data-popup.png");
  popup.hide();
}

}  // namespace app
