/*
 * Edits the ShipEngine table through a form of edits, lists and four check boxes above a grid of
 * engines. A user's row move or a key in the grid loads the current record into the controls
 * through LoadEngineFields. Add, Update and Delete first run the checks of kEngineFieldChecks in
 * order, and Add and Update then hand an entry built from the controls to the vessel functions.
 * FormShow clears the controls, opens the table, picks the grid's columns and fills the oil list,
 * whose item data are product IDs; cmdCloseClick empties that list again.
 */
#include "app/dialogs/engine_details_form.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <array>

#include "app/data_grid.h"
#include "app/dialogs/dialog_controls.h"
#include "app/edit_limits.h"
#include "app/schema/lubricator_type.h"
#include "app/schema/ship_tables.h"
#include "app/schema/vocabularies.h"
#include "app/text_tests.h"
#include "app/vessel/ship_lists.h"
#include "platform/rtl/number_conversion.h"

namespace app {
namespace {

// What a check finds wrong with its control.
enum class TEngineCheck {
  // The text is blank after trimming.
  Empty,
  // The trimmed text is not a number by IsNumericText.
  NotNumber,
  // Range checks on the cylinder count. The table puts them after Empty and NotNumber, so the text
  // they convert has already passed those two.
  IntegerBelowOne,
  IntegerAboveSixteen,
  // The list's index is 0 or -1; item 0 counts as no choice.
  NoItemChosen,
  // A single check for the alarm levels, so a blank level and a non-numeric one get the same
  // message.
  EmptyOrNotNumber,
};

// One row of the check table: what to test, the objectName of the control to test and to focus,
// and the message with its caption.
struct TEngineFieldCheck {
  TEngineCheck Check;
  const char* Control;
  const char* Message;
  const char* Caption;
};

// The checks in the order they run; the control named is the one that takes the focus.
constexpr std::array<TEngineFieldCheck, 15> kEngineFieldChecks{{
    {TEngineCheck::Empty, "EngineDesignation", "Please enter the Engine Designation", "Value Missing"},
    {TEngineCheck::Empty, "EngineMake", "Please enter the Engine Make", "Value Missing"},
    {TEngineCheck::Empty, "EngineType", "Please enter the Engine Model", "Value Missing"},
    {TEngineCheck::Empty, "NoOfCylinders", "Please enter the No Of Cylinders", "Value Missing"},
    {TEngineCheck::NotNumber, "NoOfCylinders", "Please enter a number for No Of Cylinders", "Value Missing"},
    {TEngineCheck::IntegerBelowOne, "NoOfCylinders", "No Of Cylinders must be between 1 and 16",
     "No Of Cylinders"},
    {TEngineCheck::IntegerAboveSixteen, "NoOfCylinders", "No Of Cylinders must be between 1 and 16",
     "No Of Cylinders"},
    {TEngineCheck::Empty, "MaxOutput", "Please enter the Max Output", "Value Missing"},
    {TEngineCheck::NotNumber, "MaxOutput", "Please enter a number for Max Output", "Value Missing"},
    {TEngineCheck::NoItemChosen, "ComboUnit", "Please enter the Unit for Max Output", "Value Missing"},
    {TEngineCheck::NoItemChosen, "CylinderOilInUse", "Please enter the Cylinder Oil", "Value Missing"},
    {TEngineCheck::EmptyOrNotNumber, "BNLowAlarm", "Please enter a number for Lower BN Alarm Level",
     "Value Missing"},
    {TEngineCheck::EmptyOrNotNumber, "BNHighAlarm", "Please enter a number for Upper BN Alarm Level",
     "Value Missing"},
    {TEngineCheck::EmptyOrNotNumber, "FELowAlarm", "Please enter a number for Lower FE Alarm Level",
     "Value Missing"},
    {TEngineCheck::EmptyOrNotNumber, "FEHighAlarm", "Please enter a number for Upper FE Alarm Level",
     "Value Missing"},
}};

// Inclusive bounds: 1 and 16 pass, while 0 and 17 fail.
constexpr int kCylindersAtLeast = 1;
constexpr int kCylindersAtMost = 16;

// Update asks this only when the cylinder count or the oil differs from the stored record.
const char* const kCylinderQuestion =
    "Cylinder information has change. If you previously configured the Cylinder Units please do so again "
    "because this update will overwrite the changes you made.\r\n\r\nDo you want to continue the update?";

// Whether the check fails on the control's current input. The integer checks convert the text as
// typed, which fails on a fraction or trailing blanks; that conversion error ends the action.
bool CheckFails(TEngineCheck check, QWidget& control) {
  // Casts by the kind of check. The table pairs NoItemChosen only with the two lists and every
  // other check with an edit, so each cast matches the control found by name.
  if (check == TEngineCheck::NoItemChosen) return static_cast<QComboBox&>(control).currentIndex() <= 0;
  auto& edit = static_cast<QLineEdit&>(control);
  const std::string trimmed = TrimmedText(edit);
  switch (check) {
    case TEngineCheck::Empty:
      return trimmed.empty();
    case TEngineCheck::NotNumber:
      return !IsNumericText(trimmed);
    case TEngineCheck::IntegerBelowOne:
      return rtl::StrToInt(edit.text().toStdString()) < kCylindersAtLeast;
    case TEngineCheck::IntegerAboveSixteen:
      return rtl::StrToInt(edit.text().toStdString()) > kCylindersAtMost;
    case TEngineCheck::EmptyOrNotNumber:
      return trimmed.empty() || !IsNumericText(trimmed);
    case TEngineCheck::NoItemChosen:
      break;
  }
  // Reached only through NoItemChosen's case, which the first line has already answered.
  return false;
}

}  // namespace

TFormEngineDetails::TFormEngineDetails(TPrompts& prompts, QWidget* parent)
    : TMasterDataForm(prompts, "FormEngineDetails", "Engine Specifications", parent) {
  // The data source gets its data set before BuildLayout attaches the grid, and ConnectHandlers
  // needs the controls that BuildLayout makes.
  ds_engine_.SetAutoEdit(false);
  ds_engine_.SetDataSet(&engine_table_);
  BuildLayout();
  ConnectHandlers();
}

TFormEngineDetails::~TFormEngineDetails() {
  // The grid is detached before the table closes, so the close does not reach a grid being
  // destroyed.
  controls_.EngineGrid->SetDataSource(nullptr);
  engine_table_.Close();
}

void TFormEngineDetails::BuildLayout() {
  TEngineDetailsControls& c = controls_;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 10);
  auto* top = new QHBoxLayout();
  top->addStretch(1);
  top->addWidget(RequiredFieldsNote(*this));
  layout->addLayout(top);

  auto* fields = new QGridLayout();
  fields->setHorizontalSpacing(14);
  fields->setVerticalSpacing(6);
  c.EngineDesignation = NamedEdit("EngineDesignation", *this);
  c.EngineMake = NamedEdit("EngineMake", *this);
  c.EngineType = NamedEdit("EngineType", *this);
  c.NoOfCylinders = NamedEdit("NoOfCylinders", *this);
  c.MaxOutput = NamedEdit("MaxOutput", *this);
  c.ComboUnit = NamedList("ComboUnit", *this);
  // LoadEngineFields sets index 1 for KW and index 2 for BHP, while EngineEntry stores the chosen
  // item's text, so the order of these items must match those indexes.
  for (std::string_view item : kMaxOutputUnitItems)
    c.ComboUnit->addItem(QString::fromUtf8(item.data(), item.size()));
  // Item 0 is the placeholder that NoItemChosen refuses. FillOilList rebuilds the list with
  // product IDs as item data.
  c.CylinderOilInUse = NamedList("CylinderOilInUse", *this, {"Select One"});
  c.LubricatorDetail = NamedEdit("LubricatorDetail", *this);
  c.ComboPCR = NamedList("ComboPCR", *this);
  for (std::string_view item : kPistonClearingRingItems)
    c.ComboPCR->addItem(QString::fromUtf8(item.data(), item.size()));
  c.BNLowAlarm = NamedEdit("BNLowAlarm", *this);
  c.BNHighAlarm = NamedEdit("BNHighAlarm", *this);
  c.FELowAlarm = NamedEdit("FELowAlarm", *this);
  c.FEHighAlarm = NamedEdit("FEHighAlarm", *this);
  LimitEditToColumn(*c.EngineDesignation, "ShipEngine", "EngineDesignation");
  LimitEditToColumn(*c.EngineMake, "ShipEngine", "EngineMake");
  LimitEditToColumn(*c.EngineType, "ShipEngine", "EngineType");
  // The detail shares its column with the four flags, and a reader takes its first characters only.
  const size_t flags_bytes = EncodeLubricatorType({true, true, true, true, ""}).size();
  // The edit's first limit is the column size less the bytes the four flags take when all are set,
  // encoded with an empty detail. kLubricatorDetailLength is passed as the second limit.
  LimitEditLength(*c.LubricatorDetail,
                  ShipColumnSize("ShipEngine", "LubricatorType") - static_cast<int>(flags_bytes),
                  static_cast<int>(kLubricatorDetailLength));

  PlaceLabelled(*fields, 0, 0, c.EngineDesignation, FieldCaption("Engine Designation", true, *this));
  PlaceLabelled(*fields, 0, 1, c.EngineMake, FieldCaption("Engine Make", true, *this));
  PlaceLabelled(*fields, 0, 2, c.EngineType, FieldCaption("Engine Model", true, *this));
  PlaceLabelled(*fields, 1, 0, c.NoOfCylinders, FieldCaption("Number of Cylinders", true, *this));
  auto* output = new QWidget(this);
  auto* output_row = new QHBoxLayout(output);
  output_row->setContentsMargins(0, 0, 0, 0);
  output_row->setSpacing(4);
  // MaxOutput and ComboUnit move into one container widget so they share the Max Output cell, with
  // the edit taking the spare width.
  c.MaxOutput->setParent(output);
  c.ComboUnit->setParent(output);
  output_row->addWidget(c.MaxOutput, 1);
  output_row->addWidget(c.ComboUnit);
  PlaceLabelled(*fields, 1, 1, output, FieldCaption("Max Output", true, *this));
  PlaceLabelled(*fields, 1, 2, c.CylinderOilInUse, FieldCaption("Cylinder Oil In Use", true, *this));

  auto* lubricator = new QWidget(this);
  auto* boxes = new QHBoxLayout(lubricator);
  boxes->setContentsMargins(0, 0, 0, 0);
  c.Load = new QCheckBox("Load Dependent", lubricator);
  c.Load->setObjectName("Load");
  c.Sulphur = new QCheckBox("Sulphur Dependent ", lubricator);
  c.Sulphur->setObjectName("Sulphur");
  c.RPM = new QCheckBox("RPM Dependent", lubricator);
  c.RPM->setObjectName("RPM");
  c.MEP = new QCheckBox("MEP Dependent", lubricator);
  c.MEP->setObjectName("MEP");
  for (QCheckBox* box : {c.Load, c.Sulphur, c.RPM, c.MEP}) boxes->addWidget(box);
  boxes->addStretch(1);
  // The check-box row spans columns 0 and 1 aligned to the bottom, and its caption sits in the
  // same cell aligned to the top, so the caption shows above the boxes.
  fields->addWidget(lubricator, 2, 0, 1, 2, Qt::AlignBottom);
  fields->addWidget(FieldCaption("Lubricator Type", false, *this), 2, 0, Qt::AlignTop);
  PlaceLabelled(*fields, 2, 2, c.LubricatorDetail, FieldCaption("Detail", false, *this));
  PlaceLabelled(*fields, 3, 0, c.ComboPCR, FieldCaption("Piston Cleaning Ring", false, *this));

  auto* alarms = new QGridLayout();
  alarms->setHorizontalSpacing(14);
  PlaceLabelled(*alarms, 0, 0, c.BNLowAlarm, FieldCaption("Lower BN Alarm Level", true, *this));
  PlaceLabelled(*alarms, 0, 1, c.BNHighAlarm, FieldCaption("Upper BN Alarm Level", true, *this));
  PlaceLabelled(*alarms, 0, 2, c.FELowAlarm, FieldCaption("Iron Warning Level", true, *this));
  PlaceLabelled(*alarms, 0, 3, c.FEHighAlarm, FieldCaption("Iron Alarm Level", true, *this));
  fields->addLayout(alarms, 4, 0, 1, 3);
  layout->addLayout(fields);
  layout->addSpacing(8);

  c.EngineGrid = new TDataGrid(Prompts(), this);
  c.EngineGrid->setObjectName("EngineGrid");
  c.EngineGrid->SetDataSource(&ds_engine_);
  layout->addWidget(c.EngineGrid, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  c.AddEngineSpec = NamedButton("AddEngineSpec", "Add", *this);
  c.UpdateEngineSpec = NamedButton("UpdateEngineSpec", "Update", *this);
  c.DeleteEngineSpec = NamedButton("DeleteEngineSpec", "Delete", *this);
  c.CloseEngineSpec = NamedButton("CloseEngineSpec", "Close", *this);
  for (QPushButton* button : {c.AddEngineSpec, c.UpdateEngineSpec, c.DeleteEngineSpec, c.CloseEngineSpec})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  resize(760, 600);
}

void TFormEngineDetails::ConnectHandlers() {
  TEngineDetailsControls& c = controls_;
  connect(c.AddEngineSpec, &QPushButton::clicked, this, [this] { Guarded([this] { cmdAdd1Click(); }); });
  connect(c.UpdateEngineSpec, &QPushButton::clicked, this, [this] { Guarded([this] { cmdUpdateClick(); }); });
  connect(c.DeleteEngineSpec, &QPushButton::clicked, this, [this] { Guarded([this] { cmdDeleteClick(); }); });
  connect(c.CloseEngineSpec, &QPushButton::clicked, this, [this] { Guarded([this] { cmdCloseClick(); }); });
  // The grid's handlers run under its own guard.
  c.EngineGrid->SetOnUserRowMove([this] { LoadEngineFields(); });
  c.EngineGrid->SetOnColEnter([this] { cmdEngineClick(); });
  c.EngineGrid->SetOnDblClick([this] { cmdEngineClick(); });
  // Only the user's row moves and keys reload the controls, so a post or delete that moves the
  // grid leaves what was typed. A key is heard after the grid has moved, so the record read is the
  // new one.
  c.EngineGrid->SetOnKey([this] { LoadEngineFields(); });
}

void TFormEngineDetails::SetDatabaseName(const std::string& name) {
  TMasterDataForm::SetDatabaseName(name);
  engine_table_.SetDatabaseName(name);
  engine_table_.SetTableName("ShipEngine");
}

void TFormEngineDetails::FormShow() {
  // The controls are cleared before the table opens. The grid then shows only four columns, with
  // EngineType at its default width.
  ClearEngineFields();
  engine_table_.Open();
  TDataGrid& grid = *controls_.EngineGrid;
  grid.HideAllColumns();
  grid.ShowColumn("EngineDesignation", "Description", 160);
  grid.ShowColumn("EngineMake", "Engine Make", 160);
  grid.ShowColumn("EngineType", "Engine Model");
  grid.ShowColumn("NoOfCylinders", "Number of Cylinders", 100);
  controls_.BNLowAlarm->setText("10");
  controls_.BNHighAlarm->setText("50");
  controls_.FELowAlarm->setText("150");
  controls_.FEHighAlarm->setText("200");
  FillOilList();
  // The oils are read anew each time the form is shown, and the placeholder is chosen.
  controls_.CylinderOilInUse->setCurrentIndex(0);
}

void TFormEngineDetails::FillOilList() {
  QComboBox& list = *controls_.CylinderOilInUse;
  list.clear();
  list.addItem("Select One");
  // Item data are product IDs, which LoadEngineFields matches against the record and EngineEntry
  // stores.
  for (const vessel::TOilItem& oil : vessel::OilItems(engine_table_.DatabaseName()))
    list.addItem(QString::fromStdString(oil.ProductName), oil.ProductID);
}

void TFormEngineDetails::FormClose() {
  engine_table_.Close();
}

void TFormEngineDetails::cmdCloseClick() {
  while (controls_.CylinderOilInUse->count() > 0) controls_.CylinderOilInUse->removeItem(0);
  done(mrCancel);
}

void TFormEngineDetails::ClearEngineFields() {
  TEngineDetailsControls& c = controls_;
  for (QLineEdit* edit : {c.EngineMake, c.EngineType, c.EngineDesignation, c.NoOfCylinders}) edit->clear();
  c.CylinderOilInUse->setCurrentIndex(0);
  c.MaxOutput->clear();
  c.ComboUnit->setCurrentIndex(0);
  c.ComboPCR->setCurrentIndex(0);
  c.BNLowAlarm->setText("10");
  c.BNHighAlarm->setText("50");
  c.FELowAlarm->setText("150");
  c.FEHighAlarm->setText("200");
  c.LubricatorDetail->clear();
  for (QCheckBox* box : {c.Load, c.Sulphur, c.RPM, c.MEP}) box->setChecked(false);
  // The focus goes to the designation, the first field the checks test.
  MoveFocus(*c.EngineDesignation);
}

void TFormEngineDetails::LoadEngineFields() {
  TEngineDetailsControls& c = controls_;
  const vessel::TEngineFields fields = vessel::ReadEngineFields(engine_table_);
  auto text_of = [](const std::string& text) { return QString::fromStdString(text); };
  c.EngineMake->setText(text_of(fields.EngineMake));
  c.EngineType->setText(text_of(fields.EngineType));
  c.EngineDesignation->setText(text_of(fields.EngineDesignation));
  c.NoOfCylinders->setText(text_of(fields.NoOfCylinders));
  const QString product_id = text_of(fields.ProductID).trimmed();
  // Starts at item 1 to skip the placeholder. IDs are compared as text with the record's ID
  // trimmed, so " 3" matches the item whose data is 3. With no match, the list keeps its earlier
  // choice.
  for (int item = 1; item < c.CylinderOilInUse->count(); ++item) {
    if (QString::number(c.CylinderOilInUse->itemData(item).toInt()) == product_id) {
      c.CylinderOilInUse->setCurrentIndex(item);
      break;
    }
  }
  c.MaxOutput->setText(text_of(fields.MaxOutput));
  const std::string& lubricator_type = fields.LubricatorType;
  const TLubricatorType coded = DecodeLubricatorType(lubricator_type);
  c.Load->setChecked(coded.LoadDependent);
  c.Sulphur->setChecked(coded.SulphurDependent);
  c.RPM->setChecked(coded.RpmDependent);
  c.MEP->setChecked(coded.MepDependent);
  // Without a "~" the detail is taken from the first character.
  QString detail =
      lubricator_type.find('~') == std::string::npos
          ? QString::fromStdString(lubricator_type).left(static_cast<int>(kLubricatorDetailLength))
          : QString::fromStdString(coded.Detail);
  c.LubricatorDetail->setText(detail);
  const QString unit = text_of(fields.MaxOutputUnit);
  // KW selects item 1 and BHP item 2; any other text, an empty one included, selects item 0.
  c.ComboUnit->setCurrentIndex(unit == "KW" ? 1 : unit == "BHP" ? 2 : 0);
  const QString ring = text_of(fields.PistonClearingRing);
  // The ring uses the same mapping: YES is item 1, NO is item 2, and anything else is item 0.
  c.ComboPCR->setCurrentIndex(ring == "YES" ? 1 : ring == "NO" ? 2 : 0);
  c.BNLowAlarm->setText(text_of(fields.BNLowAlarm));
  c.BNHighAlarm->setText(text_of(fields.BNHighAlarm));
  c.FELowAlarm->setText(text_of(fields.FELowAlarm));
  c.FEHighAlarm->setText(text_of(fields.FEHighAlarm));
}

bool TFormEngineDetails::ValidateEngineFields() {
  // Runs the checks in table order and stops at the first failure; a check whose control is not
  // found by objectName is skipped. For example, a cylinder count of 20 passes Empty, NotNumber
  // and IntegerBelowOne, then fails IntegerAboveSixteen, which shows its message and focuses
  // NoOfCylinders.
  for (const TEngineFieldCheck& check : kEngineFieldChecks) {
    auto* control = findChild<QWidget*>(check.Control);
    if (control == nullptr || !CheckFails(check.Check, *control)) continue;
    Prompts().ShowMessage(check.Message, std::string(check.Caption));
    MoveFocus(*control);
    return false;
  }
  return true;
}

std::string TFormEngineDetails::ChosenProductId() const {
  // The placeholder has no item data, so it gives 0 and the text "0".
  return std::to_string(controls_.CylinderOilInUse->currentData().toInt());
}

vessel::TEngineEntry TFormEngineDetails::EngineEntry() const {
  const TEngineDetailsControls& c = controls_;
  vessel::TEngineEntry entry;
  entry.EngineDesignation = c.EngineDesignation->text().toStdString();
  entry.EngineMake = c.EngineMake->text().toStdString();
  entry.EngineType = c.EngineType->text().toStdString();
  entry.NoOfCylinders = c.NoOfCylinders->text().toStdString();
  entry.MaxOutput = c.MaxOutput->text().toStdString();
  // Index 0 of either list stores an empty text rather than the list's first item.
  entry.MaxOutputUnit = c.ComboUnit->currentIndex() > 0 ? c.ComboUnit->currentText().toStdString() : "";
  entry.Lubricator.LoadDependent = c.Load->isChecked();
  entry.Lubricator.SulphurDependent = c.Sulphur->isChecked();
  entry.Lubricator.RpmDependent = c.RPM->isChecked();
  entry.Lubricator.MepDependent = c.MEP->isChecked();
  entry.Lubricator.Detail = c.LubricatorDetail->text().toStdString();
  // The chosen oil's item data, or 0 for the placeholder, which validation has already refused.
  entry.ProductID = c.CylinderOilInUse->currentData().toInt();
  entry.PistonClearingRing = c.ComboPCR->currentIndex() > 0 ? c.ComboPCR->currentText().toStdString() : "";
  entry.BNLowAlarm = c.BNLowAlarm->text().toStdString();
  entry.BNHighAlarm = c.BNHighAlarm->text().toStdString();
  entry.FELowAlarm = c.FELowAlarm->text().toStdString();
  entry.FEHighAlarm = c.FEHighAlarm->text().toStdString();
  return entry;
}

void TFormEngineDetails::cmdAdd1Click() {
  if (!ValidateEngineFields()) return;
  // The controls are cleared only when AddEngine reports success; otherwise they keep what was
  // typed.
  if (vessel::AddEngine(*Database(), engine_table_, EngineEntry())) ClearEngineFields();
}

void TFormEngineDetails::cmdUpdateClick() {
  if (!ValidateEngineFields()) return;
  const std::string typed_count = controls_.NoOfCylinders->text().toStdString();
  const vessel::TEngineUnits stored = vessel::ReadEngineUnits(engine_table_);
  // Compares texts: the stored count with the count as typed, untrimmed, and the stored product ID
  // with the chosen item's ID. For example, a stored count of 6 with oil 1 against a typed 8 with
  // oil 1 asks the question, and a No ends the update with nothing changed.
  const bool cylinders_changed = stored.NoOfCylinders != typed_count || stored.ProductID != ChosenProductId();
  if (cylinders_changed &&
      Prompts().InformationBox(kCylinderQuestion, kNoCaption, TMessageButtons::YesNo) != mrYes)
    return;
  vessel::UpdateEngine(*Database(), engine_table_, EngineEntry(), cylinders_changed);
}

void TFormEngineDetails::cmdDeleteClick() {
  // Delete runs the same field checks as Add and Update, so a blank or invalid control blocks it
  // too.
  if (!ValidateEngineFields()) return;
  // An engine that has samples is refused outright; otherwise the record is deleted only on OK.
  if (vessel::EngineHasSamples(engine_table_)) {
    Prompts().ShowMessage(
        "You can not delete this Engine Detail record because there are samples that are using it. ",
        std::string("Deleting Engine Detail"));
  } else if (Prompts().MessageBox("Are you sure you want to delete this Engine Detail record? ",
                                  std::string("Deleting CEngine Detail"),
                                  TMessageButtons::OkCancel) == mrOk) {
    engine_table_.Delete();
  }
}

}  // namespace app
