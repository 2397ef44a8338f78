// The main window's work on the vessel database. The data-set components (TQVXDatabase,
// TQVXTable) and the SQL statements (TQVXQuery) that these operations run on are not built yet;
// each operation below does what needs no database and says where its database work goes.

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>

#include "app/drop_down_list.h"
#include "app/main/main_form.h"

namespace app {

void TFormMain::OpenShipDatabase() {
  // ShipDB ("ShipData") opens ShipDatabaseFile(), creating it with the six tables on a first start;
  // DBTable opens "ShipDetails" and ShipEngine "ShipEngine", which stays open.
}

std::optional<TVesselRecord> TFormMain::LoadVesselRecord() {
  // The first record of ShipDetails, read through DBTable, which is closed again afterwards.
  return std::nullopt;
}

void TFormMain::FillEngineList(QComboBox& list) {
  list.clear();
  list.addItem("Select One");
  // Then one item per row of "SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1",
  // carrying the EngineID.
}

void TFormMain::FillEngineLists() {
  // SystemList and ComboEquip in one pass over the engines; no handler runs while they fill.
  for (QComboBox* list : {Entry().Fields.EngineCombo, Charting().ComboEquip}) {
    QSignalBlocker blocker(list);
    FillEngineList(*list);
    list->setCurrentIndex(0);
  }
}

void TFormMain::RefillSampleList() {
  QSignalBlocker blocker(History().EngineList);
  History().EngineList->clear();
  History().EngineList->addItem("Select One");
  // Then one item per sample, newest first, carrying the SampleID.
  History().EngineList->setCurrentIndex(0);
}

}  // namespace app
