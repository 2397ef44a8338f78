#pragma once
// TFormCylinderOil: the cylinder oil dialog, which keeps the list of cylinder-oil products
// (Lubricant). The grid lists every product and the edit follows the grid's current record,
// except while an add, update or delete changes the table. A product that an engine, a cylinder
// unit or a stored reading uses cannot be deleted.

#include <string>

#include "app/dialogs/master_data_form.h"
#include "engine/components/table_component.h"
#include "platform/data/data_source.h"

class QLineEdit;
class QPushButton;

namespace app {

class TDataGrid;

struct TCylinderOilControls {
  QLineEdit* ProductName = nullptr;
  TDataGrid* ProductGrid = nullptr;
  QPushButton* AddOil = nullptr;
  QPushButton* UpdateOil = nullptr;
  QPushButton* DeleteOil = nullptr;
  QPushButton* CloseOil = nullptr;
};

class TFormCylinderOil final : public TMasterDataForm {
 public:
  explicit TFormCylinderOil(TPrompts& prompts, QWidget* parent = nullptr);
  ~TFormCylinderOil() override;

  // ProductTable's database name, with the table "Lubricant".
  void SetDatabaseName(const std::string& name) override;

  void FormShow() override;
  void FormClose() override;
  void cmdAdd1Click();
  void cmdUpdate1Click();
  void cmdDelete1Click();
  void cmdClose1Click() { done(mrCancel); }
  void cmdProductClick();
  void DSProductDataChange();

  const TCylinderOilControls& Controls() const { return controls_; }
  qvx::TQVXTable& ProductTable() { return product_table_; }

 private:
  void BuildLayout();
  void ConnectHandlers();
  // The name must not be empty; else the message, the focus, and false.
  bool ValidateProductName();

  qvx::TQVXTable product_table_;
  data::TDataSource ds_product_;
  TCylinderOilControls controls_;
  // Set while an add, update or delete changes the table, so that the edit keeps its text.
  bool busy_ = false;
};

}  // namespace app
