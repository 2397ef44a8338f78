/*
 * Builds the cylinder oil dialog over the Lubricant table: a name edit, a grid fed by ds_product_,
 * and four buttons. The data source's change handler copies the current record's name into the
 * edit, except while busy_ is set. A TBusyScope sets busy_ around each add, update or delete, so a
 * post or delete that moves the grid leaves the typed name in place. Each button first checks that
 * the name is not blank. Delete then refuses a product that an engine, a cylinder unit or a stored
 * reading uses, and asks before deleting.
 */
#include "app/dialogs/cylinder_oil_form.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <cstdint>

#include "app/data_grid.h"
#include "app/dialogs/dialog_controls.h"
#include "app/edit_limits.h"
#include "app/vessel/oil_store.h"

namespace app {
namespace {

const char* const kDeletingCylinderOil = "Deleting Cylinder Oil";

// Clears the busy flag however the change ends.
class TBusyScope {
 public:
  explicit TBusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~TBusyScope() { busy_ = false; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

TFormCylinderOil::TFormCylinderOil(TPrompts& prompts, QWidget* parent)
    : TMasterDataForm(prompts, "FormCylinderOil", "Cylinder Oil", parent) {
  // The data source gets its data set before BuildLayout attaches the grid to it, so the grid
  // finds the table at once. ConnectHandlers must follow BuildLayout because it uses the controls.
  ds_product_.SetAutoEdit(false);
  ds_product_.SetDataSet(&product_table_);
  BuildLayout();
  ConnectHandlers();
}

TFormCylinderOil::~TFormCylinderOil() {
  // The grid is detached and the change handler dropped before the table closes, so the close
  // reaches neither the grid nor a form being destroyed.
  controls_.ProductGrid->SetDataSource(nullptr);
  ds_product_.SetOnDataChange(nullptr);
  product_table_.Close();
}

void TFormCylinderOil::BuildLayout() {
  // A fixed dialog frame.
  setFixedSize(509, 405);
  TCylinderOilControls& c = controls_;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 8, 14, 10);
  auto* top = new QHBoxLayout();
  top->addStretch(1);
  top->addWidget(RequiredFieldsNote(*this));
  layout->addLayout(top);
  QLabel* caption = FieldCaption("Cylinder Oil (brand + type)", true, *this);
  c.ProductName = NamedEdit("ProductName", *this);
  // Caps the edit at the width of Lubricant.ProductName, so the stored name is what the edit
  // shows.
  LimitEditToColumn(*c.ProductName, "Lubricant", "ProductName");
  caption->setBuddy(c.ProductName);
  layout->addWidget(caption);
  layout->addWidget(c.ProductName);
  layout->addSpacing(6);
  c.ProductGrid = new TDataGrid(Prompts(), this);
  c.ProductGrid->setObjectName("ProductGrid");
  c.ProductGrid->SetDataSource(&ds_product_);
  // Stretch 1 gives the grid all the spare height.
  layout->addWidget(c.ProductGrid, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  c.AddOil = NamedButton("AddOil", "Add", *this);
  c.UpdateOil = NamedButton("UpdateOil", "Update", *this);
  c.DeleteOil = NamedButton("DeleteOil", "Delete", *this);
  c.CloseOil = NamedButton("CloseOil", "Close", *this);
  for (QPushButton* button : {c.AddOil, c.UpdateOil, c.DeleteOil, c.CloseOil}) buttons->addWidget(button);
  layout->addLayout(buttons);
}

void TFormCylinderOil::ConnectHandlers() {
  TCylinderOilControls& c = controls_;
  connect(c.AddOil, &QPushButton::clicked, this, [this] { Guarded([this] { cmdAdd1Click(); }); });
  connect(c.UpdateOil, &QPushButton::clicked, this, [this] { Guarded([this] { cmdUpdate1Click(); }); });
  connect(c.DeleteOil, &QPushButton::clicked, this, [this] { Guarded([this] { cmdDelete1Click(); }); });
  connect(c.CloseOil, &QPushButton::clicked, this, [this] { Guarded([this] { cmdClose1Click(); }); });
  c.ProductGrid->SetOnColEnter([this] { cmdProductClick(); });
  c.ProductGrid->SetOnDblClick([this] { cmdProductClick(); });
  c.ProductGrid->SetOnEnter([this] { cmdProductClick(); });
  // The field argument is ignored, so a change to any one field reloads the name just as a move to
  // another record does.
  ds_product_.SetOnDataChange(
      [this](data::TDataSource&, data::TField*) { Guarded([this] { DSProductDataChange(); }); });
}

void TFormCylinderOil::SetDatabaseName(const std::string& name) {
  TMasterDataForm::SetDatabaseName(name);
  product_table_.SetDatabaseName(name);
  product_table_.SetTableName("Lubricant");
}

void TFormCylinderOil::FormShow() {
  // The table is opened first, because the grid's columns come from the open data set.
  product_table_.Open();
  controls_.ProductGrid->ShowColumnAt(0, "ID", 50);
  controls_.ProductGrid->ShowColumnAt(1, "Cylinder Oil", 360);
}

void TFormCylinderOil::FormClose() {
  product_table_.Close();
}

void TFormCylinderOil::cmdProductClick() {
  // With the table closed there is no record to copy, so the edit is left alone.
  if (!product_table_.Active()) return;
  controls_.ProductName->setText(QString::fromStdString(vessel::ProductNameOf(product_table_)));
}

void TFormCylinderOil::DSProductDataChange() {
  if (!busy_) cmdProductClick();
}

bool TFormCylinderOil::ValidateProductName() {
  if (!TrimmedText(*controls_.ProductName).empty()) return true;
  Prompts().ShowMessage("Please enter the Cylinder Oil Name", std::string("Missing Name"));
  MoveFocus(*controls_.ProductName);
  return false;
}

void TFormCylinderOil::cmdAdd1Click() {
  if (!ValidateProductName()) return;
  TBusyScope busy(busy_);
  // The name check runs before the scope, so a refused name leaves busy_ clear. The text is passed
  // as typed, with its blanks and case.
  vessel::AddProduct(product_table_, controls_.ProductName->text().toStdString());
}

void TFormCylinderOil::cmdUpdate1Click() {
  if (!ValidateProductName()) return;
  TBusyScope busy(busy_);
  vessel::UpdateProduct(product_table_, controls_.ProductName->text().toStdString());
}

void TFormCylinderOil::cmdDelete1Click() {
  if (!ValidateProductName()) return;
  const int64_t product_id = vessel::ProductIdOf(product_table_);
  // The three uses are tested in turn, and the first one found refuses the delete. Nothing is
  // deleted unless all three tests pass and the user answers OK.
  if (vessel::ProductUsedBy(product_table_, vessel::TProductUse::Engines, product_id)) {
    Prompts().ShowMessage(
        "This product is referenced in a Measured Cylinder Data record and cannot be deleted. ",
        std::string(kDeletingCylinderOil));
    return;
  }
  if (vessel::ProductUsedBy(product_table_, vessel::TProductUse::CylinderUnits, product_id)) {
    Prompts().ShowMessage("This product is referenced in a Cylinder Oil record and cannot be deleted. ",
                          std::string(kDeletingCylinderOil));
    return;
  }
  // Stored readings name their unit's oil too: deleting it would hide them from the history page
  // and lose them at the sample's next update.
  if (vessel::ProductUsedBy(product_table_, vessel::TProductUse::Readings, product_id)) {
    Prompts().ShowMessage(
        "This product is referenced in a Measured Cylinder Data record and cannot be deleted. ",
        std::string(kDeletingCylinderOil));
    return;
  }
  if (Prompts().MessageBox("Are you sure you want to delete this Cylinder Oil record? ",
                           std::string(kDeletingCylinderOil), TMessageButtons::OkCancel) != mrOk)
    return;
  TBusyScope busy(busy_);
  // The focus moves to the edit before the record goes, and busy_ keeps the grid's move to another
  // record from overwriting the edit.
  MoveFocus(*controls_.ProductName);
  product_table_.Delete();
}

}  // namespace app
