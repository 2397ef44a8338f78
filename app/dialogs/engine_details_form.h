#pragma once
// TFormEngineDetails: the engine specifications dialog, where the crew keeps the vessel's engines:
// designation, make and model, the number of cylinder units (1 to 16), the maximum output and its
// unit, the cylinder oil, the lubricator type, the piston cleaning ring and the four alarm levels.
// The grid lists every ShipEngine record; Add inserts the engine with its Cylinder rows (one per
// unit, each with the engine's oil) in one transaction; Update writes the grid's current row and
// rewrites its Cylinder rows when the number of cylinders or the oil changed, after asking; Delete
// removes an engine that no sample uses and leaves its Cylinder rows.
//
// The fields load from the grid's current record when the user makes another row current, enters
// another column, double-clicks or presses a key in the grid; a post or a delete that moves the
// current record loads nothing, so unsaved input stays until the user picks a row.

#include <memory>
#include <string>

#include "app/dialogs/master_data_form.h"
#include "app/vessel/engine_store.h"
#include "engine/components/table_component.h"
#include "platform/data/data_source.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class TDataGrid;

struct TEngineDetailsControls {
  QLineEdit* EngineDesignation = nullptr;
  QLineEdit* EngineMake = nullptr;
  QLineEdit* EngineType = nullptr;
  QLineEdit* NoOfCylinders = nullptr;
  QLineEdit* MaxOutput = nullptr;
  QComboBox* ComboUnit = nullptr;
  QComboBox* CylinderOilInUse = nullptr;
  QCheckBox* Load = nullptr;
  QCheckBox* Sulphur = nullptr;
  QCheckBox* RPM = nullptr;
  QCheckBox* MEP = nullptr;
  QLineEdit* LubricatorDetail = nullptr;
  QComboBox* ComboPCR = nullptr;
  QLineEdit* BNLowAlarm = nullptr;
  QLineEdit* BNHighAlarm = nullptr;
  QLineEdit* FELowAlarm = nullptr;
  QLineEdit* FEHighAlarm = nullptr;
  TDataGrid* EngineGrid = nullptr;
  QPushButton* AddEngineSpec = nullptr;
  QPushButton* UpdateEngineSpec = nullptr;
  QPushButton* DeleteEngineSpec = nullptr;
  QPushButton* CloseEngineSpec = nullptr;
};

class TFormEngineDetails final : public TMasterDataForm {
 public:
  explicit TFormEngineDetails(TPrompts& prompts, QWidget* parent = nullptr);
  ~TFormEngineDetails() override;

  // EngineTable's database name, with the table "ShipEngine".
  void SetDatabaseName(const std::string& name) override;

  void FormShow() override;
  void FormClose() override;
  void cmdAdd1Click();
  void cmdUpdateClick();
  void cmdDeleteClick();
  void cmdCloseClick();
  void cmdEngineClick() { LoadEngineFields(); }
  void cmdResetClick() { ClearEngineFields(); }

  void ClearEngineFields();
  void LoadEngineFields();
  // The checks in their order; the first failure is shown, takes the focus and gives false.
  bool ValidateEngineFields();

  const TEngineDetailsControls& Controls() const { return controls_; }
  qvx::TQVXTable& EngineTable() { return engine_table_; }

 private:
  void BuildLayout();
  void ConnectHandlers();
  void FillOilList();
  // The controls' texts as the vessel layer writes them.
  vessel::TEngineEntry EngineEntry() const;
  std::string ChosenProductId() const;

  qvx::TQVXTable engine_table_;
  data::TDataSource ds_engine_;
  TEngineDetailsControls controls_;
};

}  // namespace app
