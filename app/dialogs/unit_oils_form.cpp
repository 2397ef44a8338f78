/*
 * Builds and runs the unit oils dialog: a grid bound through ds_cylinder_ to rs_cylinders_, which
 * holds one engine's Cylinder rows, plus an engine list, a unit edit and an oil list. FormShow
 * refills both lists and points the query at the database without opening it. Choosing an engine
 * reopens the query through LoadUnitRows, and every data change of the source copies the current
 * row into the edit and the oil list through ShowUnitRow. Update checks both lists, writes the
 * chosen oil for the shown unit, then reloads and returns to that unit. Every handler runs inside
 * Guarded.
 */
#include "app/dialogs/unit_oils_form.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/data_grid.h"
#include "app/dialogs/dialog_controls.h"
#include "app/vessel/cylinder_units.h"
#include "app/vessel/ship_lists.h"
#include "platform/rtl/number_conversion.h"

namespace app {

// The data source is tied to the query before BuildLayout because the grid binds to ds_cylinder_
// there.
TFormUnitOils::TFormUnitOils(TPrompts& prompts, QWidget* parent)
    : TMasterDataForm(prompts, "FormUnitOils", "Configure Cylinder Unit", parent) {
  ds_cylinder_.SetAutoEdit(false);
  ds_cylinder_.SetDataSet(&rs_cylinders_);
  BuildLayout();
  ConnectHandlers();
}

// The grid and the change handler are detached before the query closes, so closing it cannot
// refresh the grid or run ShowUnitRow on a form being destroyed.
TFormUnitOils::~TFormUnitOils() {
  controls_.CylinderGrid->SetDataSource(nullptr);
  ds_cylinder_.SetOnDataChange(nullptr);
  rs_cylinders_.Close();
}

void TFormUnitOils::BuildLayout() {
  TUnitOilsControls& c = controls_;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 10, 14, 10);
  auto* top = new QGridLayout();
  top->setHorizontalSpacing(14);
  c.SystemList = NamedList("SystemList", *this);
  c.SystemList->setMinimumWidth(220);
  PlaceLabelled(*top, 0, 0, c.SystemList, FieldCaption("Engine Designation", false, *this));
  top->setColumnStretch(1, 1);
  layout->addLayout(top);
  layout->addSpacing(6);
  layout->addWidget(FieldCaption("Cylinders:", false, *this));
  c.CylinderGrid = new TDataGrid(Prompts(), this);
  c.CylinderGrid->setObjectName("CylinderGrid");
  c.CylinderGrid->SetDataSource(&ds_cylinder_);
  layout->addWidget(c.CylinderGrid, 1);
  auto* unit = new QGridLayout();
  unit->setHorizontalSpacing(14);
  c.CylinderUnit = NamedEdit("CylinderUnit", *this);
  // The unit edit only shows the grid's current unit, and cmdSave1Click reads the unit from it.
  c.CylinderUnit->setEnabled(false);
  c.CylinderUnit->setFixedWidth(80);
  c.CylinderOilInUse = NamedList("CylinderOilInUse", *this);
  c.CylinderOilInUse->setMinimumWidth(220);
  PlaceLabelled(*unit, 0, 0, c.CylinderUnit, FieldCaption("Cylinder Unit", false, *this));
  PlaceLabelled(*unit, 0, 1, c.CylinderOilInUse, FieldCaption("Cylinder Oil In Use", false, *this));
  unit->setColumnStretch(2, 1);
  layout->addLayout(unit);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  c.UpdateUnti = NamedButton("UpdateUnti", "Update", *this);
  c.CloseUnit = NamedButton("CloseUnit", "Close", *this);
  buttons->addWidget(c.UpdateUnti);
  buttons->addWidget(c.CloseUnit);
  layout->addLayout(buttons);
  resize(520, 420);
}

void TFormUnitOils::ConnectHandlers() {
  TUnitOilsControls& c = controls_;
  // QComboBox emits activated only on a user's choice, so FormShow's setCurrentIndex(0) loads no
  // rows.
  connect(c.SystemList, &QComboBox::activated, this, [this] { Guarded([this] { SystemListChange(); }); });
  connect(c.UpdateUnti, &QPushButton::clicked, this, [this] { Guarded([this] { cmdSave1Click(); }); });
  connect(c.CloseUnit, &QPushButton::clicked, this, [this] { Guarded([this] { cmdClose1Click(); }); });
  // Each move of the grid's current row, and each reopen, refreshes the unit edit and the oil
  // list.
  ds_cylinder_.SetOnDataChange(
      [this](data::TDataSource&, data::TField*) { Guarded([this] { ShowUnitRow(); }); });
}

// Item 0 of each list is a placeholder ("Select One", or blank) with no ID; the other items carry
// EngineID or ProductID as item data. Clearing first keeps repeated shows from duplicating items.
void TFormUnitOils::FormShow() {
  TUnitOilsControls& c = controls_;
  c.SystemList->clear();
  c.SystemList->addItem("Select One");
  for (const vessel::TEngineItem& engine : vessel::EngineItems(DatabaseName()))
    c.SystemList->addItem(QString::fromStdString(engine.EngineDesignation), engine.EngineID);
  c.CylinderOilInUse->clear();
  c.CylinderOilInUse->addItem("");
  for (const vessel::TOilItem& oil : vessel::OilItems(DatabaseName()))
    c.CylinderOilInUse->addItem(QString::fromStdString(oil.ProductName), oil.ProductID);
  c.CylinderOilInUse->setCurrentIndex(0);
  c.SystemList->setCurrentIndex(0);
  // The query is only pointed at the database here; it stays closed, and the grid stays empty,
  // until an engine is chosen.
  rs_cylinders_.SetDatabaseName(DatabaseName());
}

void TFormUnitOils::LoadUnitRows(const std::string& unit) {
  // Closing first means that "Select One" (index 0) or no selection leaves the query closed and
  // the grid empty.
  rs_cylinders_.Close();
  const QComboBox& engines = *controls_.SystemList;
  if (engines.currentIndex() <= 0) return;
  vessel::OpenEngineCylinders(rs_cylinders_, engines.currentData().toInt());
  TDataGrid& grid = *controls_.CylinderGrid;
  // The column layout is applied again after every open: unit number and oil are shown, and
  // columns 2 and 3 are hidden.
  grid.ShowColumnAt(0, "Unit No", 70);
  grid.ShowColumnAt(1, "Cylinder Oil In Use", 300);
  grid.HideColumnAt(2);
  grid.HideColumnAt(3);
  if (!unit.empty()) vessel::MoveToUnit(rs_cylinders_, unit);
}

void TFormUnitOils::ShowUnitRow() {
  // With the query closed there is no row to show, and the edit and list keep their contents.
  if (!rs_cylinders_.Active()) return;
  const vessel::TCylinderRow row = vessel::CurrentCylinderRow(rs_cylinders_);
  controls_.CylinderUnit->setText(QString::fromStdString(row.UnitNo));
  SelectOilItem(row.ProductID);
}

void TFormUnitOils::SelectOilItem(const std::string& product_id) {
  QComboBox& oils = *controls_.CylinderOilInUse;
  const QString wanted = QString::fromStdString(product_id);
  // The loop starts at 1 to skip the blank item. IDs are compared as text: item data 3 gives "3",
  // which matches product_id "3". An empty product_id matches nothing, so the selection stays.
  for (int item = 1; item < oils.count(); ++item) {
    if (QString::number(oils.itemData(item).toInt()) == wanted) {
      oils.setCurrentIndex(item);
      return;
    }
  }
}

void TFormUnitOils::cmdSave1Click() {
  TUnitOilsControls& c = controls_;
  // The engine is checked before the oil. Each failed check shows a message, moves focus to that
  // list and returns before anything is written.
  if (c.SystemList->currentIndex() <= 0) {
    Prompts().ShowMessage("Please select an Engine Designation", std::string("Value Missing"));
    MoveFocus(*c.SystemList);
    return;
  }
  if (c.CylinderOilInUse->currentIndex() <= 0) {
    Prompts().ShowMessage("Please select the Cylinder Oil in use", std::string("Value Missing"));
    MoveFocus(*c.CylinderOilInUse);
    return;
  }
  // No unit shown (an engine without Cylinder rows): there is no row to write. The unit goes into
  // the statement as the number it is, never as the edit's text.
  int32_t unit_no = 0;
  // An empty edit, as with an engine that has no Cylinder rows, fails the conversion, and Update
  // returns silently.
  if (!rtl::TryStrToInt(c.CylinderUnit->text().toStdString(), unit_no)) return;
  vessel::SetUnitOil(DatabaseName(), c.SystemList->currentData().toInt(), unit_no,
                     c.CylinderOilInUse->currentData().toInt());
  // Reloading with the unit's number brings the grid back to that unit's row instead of the first
  // row.
  LoadUnitRows(std::to_string(unit_no));
}

void TFormUnitOils::cmdClose1Click() {
  // The query closes before the lists are emptied, and the form then ends with Cancel.
  rs_cylinders_.Close();
  while (controls_.CylinderOilInUse->count() > 0) controls_.CylinderOilInUse->removeItem(0);
  while (controls_.SystemList->count() > 0) controls_.SystemList->removeItem(0);
  done(mrCancel);
}

}  // namespace app
