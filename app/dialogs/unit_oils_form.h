#pragma once
// TFormUnitOils: the unit oils dialog, which sets the cylinder oil of each cylinder unit of an
// engine, one unit at a time. The grid lists the chosen engine's Cylinder rows with their oil;
// the unit edit and the oil list follow the grid's current row; Update writes the chosen oil into
// the unit's Cylinder row and marks it as configured here.

#include <string>

#include "app/dialogs/master_data_form.h"
#include "engine/query/query_component.h"
#include "platform/data/data_source.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class TDataGrid;

struct TUnitOilsControls {
  QComboBox* SystemList = nullptr;
  TDataGrid* CylinderGrid = nullptr;
  QLineEdit* CylinderUnit = nullptr;
  QComboBox* CylinderOilInUse = nullptr;
  QPushButton* UpdateUnti = nullptr;
  QPushButton* CloseUnit = nullptr;
};

class TFormUnitOils final : public TMasterDataForm {
 public:
  explicit TFormUnitOils(TPrompts& prompts, QWidget* parent = nullptr);
  ~TFormUnitOils() override;

  void FormShow() override;
  void FormClose() override {}
  void SystemListChange() { LoadUnitRows(""); }
  void cmdSave1Click();
  void cmdClose1Click();

  // The chosen engine's Cylinder rows; with a unit, the grid moves to that unit's row.
  void LoadUnitRows(const std::string& unit);
  // The grid's current row into the unit edit and the oil list.
  void ShowUnitRow();
  // Selects the oil whose ProductID has this text; no match leaves the selection.
  void SelectOilItem(const std::string& product_id);

  const TUnitOilsControls& Controls() const { return controls_; }
  qvx::TQVXQuery& RSCylinders() { return rs_cylinders_; }

 private:
  void BuildLayout();
  void ConnectHandlers();

  qvx::TQVXQuery rs_cylinders_;
  data::TDataSource ds_cylinder_;
  TUnitOilsControls controls_;
};

}  // namespace app
