#pragma once
// TFormMeasuredData: the measured-data popup, an older way of entering the per-unit readings of a
// sample: an engine list, the grid of the engine's test units, a feed rate with its unit and the
// load the sample was measured at. Save only checks what was typed (nothing is written); the main
// window keeps the popup's engine and sample in step with the Historical Data page. It has no
// close box; Esc ends it as Cancel does.

#include <string>

#include "app/vessel_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace app {

class TPrompts;
class TStringGrid;

class TFormMeasuredData final : public TVesselForm {
 public:
  explicit TFormMeasuredData(TPrompts& prompts, QWidget* parent = nullptr);

  // The SampleID text of the sample the history page shows, or empty.
  void SetSampleID(const std::string& sample_id) { sample_id_ = sample_id; }
  const std::string& SampleID() const { return sample_id_; }
  // The EngineID text of the engine the grid belongs to, or empty.
  const std::string& EngineID() const { return engine_id_; }

  void RefillEngineList();
  // Selects the first engine (from item 1 on) whose EngineID, as decimal text, is the text, and
  // keeps the text; nothing changes when none is.
  void SelectEngine(const std::string& engine_id);
  void ResetGrid();
  // The test units of the engine.
  void LoadUnitGrid();
  // The stored readings of the sample.
  void LoadSampleGrid();

  void FormCreate();
  void FormShow();
  void SystemListChange();
  void CylOilFeedRateChange();
  void ComboUnitCOFRChange();
  void cmdSaveClick();
  void cmdCancelClick();
  void cmdResetClick();

  QComboBox& SystemList() const { return *system_list_; }
  TStringGrid& MeasuredDataGrid() const { return *measured_data_grid_; }
  QLineEdit& CylOilFeedRate() const { return *cyl_oil_feed_rate_; }
  QComboBox& ComboUnitCOFR() const { return *combo_unit_cofr_; }
  QRadioButton& actualLoad() const { return *actual_load_; }
  QRadioButton& MCR() const { return *mcr_; }
  QPushButton& cmdSave() const { return *cmd_save_; }
  QPushButton& cmdCancel() const { return *cmd_cancel_; }
  QPushButton& cmdReset() const { return *cmd_reset_; }

  // Esc ends the popup as Cancel does.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildForm();
  void ConnectHandlers();
  // Empties SystemList item by item, refills it and leaves item 0 selected.
  void RebuildEngineList();

  TPrompts& prompts_;
  std::string sample_id_;
  std::string engine_id_;
  std::string feed_rate_unit_;
  bool busy_ = false;

  QComboBox* system_list_ = nullptr;
  TStringGrid* measured_data_grid_ = nullptr;
  QLineEdit* cyl_oil_feed_rate_ = nullptr;
  QComboBox* combo_unit_cofr_ = nullptr;
  QRadioButton* actual_load_ = nullptr;
  QRadioButton* mcr_ = nullptr;
  QPushButton* cmd_save_ = nullptr;
  QPushButton* cmd_cancel_ = nullptr;
  QPushButton* cmd_reset_ = nullptr;
};

}  // namespace app
