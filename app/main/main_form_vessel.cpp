// The main window's vessel record, its backup at close and the change of vessel database file.
//
// The backup is built beside its target under a name of its own and renamed onto the target only
// when complete, so that a failure leaves no half-made file and any earlier file as it was. The
// date text of the backup is formatted with a copy of the process-wide settings: the dates the
// window shows and reads keep their format whatever becomes of the backup.

#include <QtGui/QCloseEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/current_time.h"
#include "app/data_folder.h"
#include "app/handler_guard.h"
#include "app/main/main_form.h"
#include "app/password_open.h"
#include "app/prompts.h"
#include "app/schema/vessel_backup.h"
#include "app/vessel/vessel_record.h"
#include "engine/components/database_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/scope_guard.h"

namespace app {
namespace {

const char* const kValueMissing = "Value Missing";
const char* const kBackupCaption = "Backup Database";
const char* const kVesselDatabaseFilter = "QVX (*.qvx)|*.qvx";

std::string Trimmed(const QLineEdit& edit) {
  const std::string text = edit.text().toStdString();
  return std::string(data::TrimText(text));
}

// The path with its links and dots resolved, as far as it exists.
std::filesystem::path CanonicalPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

}  // namespace

std::string TFormMain::BackupDateText() {
  // Day, abbreviated month and four-digit year joined by "-", by a copy of the settings.
  rtl::FormatSettings settings = *rtl::DefaultFormatSettings();
  settings.DateSeparator = "-";
  settings.ShortDateFormat = "dd/mmm/yyyy";
  return rtl::DateToStr(CurrentDateTime(), settings);
}

void TFormMain::cmdShipDetailsAddClick() {
  if (Trimmed(*ship_details_.ShipName).empty()) {
    prompts_.ShowMessage("Please enter a Vessel/Facility Name", std::string(kValueMissing));
    MoveFocus(ship_details_.ShipName);
    return;
  }
  if (Trimmed(*ship_details_.LloydsNo).empty()) {
    prompts_.ShowMessage("Please enter an IMO Number. If you don\u2019t have an IMO Number enter 0",
                         std::string(kValueMissing));
    MoveFocus(ship_details_.LloydsNo);
    return;
  }
  vessel::SaveVesselNames(DBTable(), kShipDatabaseName, ship_details_.ShipName->text().toStdString(),
                          ship_details_.LloydsNo->text().toStdString());
  SetStatusText("Ship/Facility Name has been updated");
  ship_details_.cmdShipDetailsSave->setVisible(true);
  ship_details_.cmdShipDetailsAdd->setVisible(false);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  bool may_close = false;
  if (!RunGuarded(prompts_, [&] { may_close = FormClose(); })) may_close = false;
  event->setAccepted(may_close);
}

bool TFormMain::FormClose() {
  const std::string question = "The last backup of your database was on " +
                               ship_details_.BackupDate->text().toStdString() +
                               ". Do you want to backup your database now? ";
  if (prompts_.MessageBox(question, std::string(kBackupCaption), TMessageButtons::YesNo) != mrYes)
    return true;
  const std::string imo = ship_details_.LloydsNo->text().toStdString();
  BackupDB().SetDatabaseName(imo);
  const std::string date_text = BackupDateText();
  const std::string proposed = date_text + "-" + imo;
  const std::optional<std::filesystem::path> target = ChooseBackupTarget(proposed);
  if (!target) return true;
  BackupShipDatabase(*target, date_text);
  prompts_.ShowMessage("The Backup File has been created.", std::string("Backup Complete"));
  return true;
}

std::optional<std::filesystem::path> TFormMain::ChooseBackupTarget(const std::string& proposed) {
  const TFileDialogRequest request{kVesselDatabaseFilter, "qvx",
                                   (data_folder_ / kDatabaseFolderName).string(), proposed};
  const std::filesystem::path open_file = CanonicalPath(ShipDB()->DatabaseFileName());
  while (true) {
    const std::optional<std::string> chosen = prompts_.SaveFileName(request);
    if (!chosen) return std::nullopt;
    std::filesystem::path target(*chosen);
    if (!target.has_extension()) target += ".qvx";
    // Only an earlier backup of the proposed name may be replaced (the dialog asked before), and
    // never the database that is open.
    const std::string name = target.filename().string();
    const bool earlier_backup = name == proposed || name == proposed + ".qvx";
    const bool open_database = CanonicalPath(target) == open_file;
    if (open_database || (std::filesystem::exists(target) && !earlier_backup)) {
      prompts_.ShowMessage(
          "A backup can only replace an earlier backup of the same name. Please choose another file name.",
          std::string(kBackupCaption));
      continue;
    }
    return target;
  }
}

void TFormMain::BackupShipDatabase(const std::filesystem::path& target, const std::string& date_text) {
  qvx::TQVXDatabase& ship_db = *ShipDB();
  const std::string open_file = ship_db.DatabaseFileName();
  // The copies connect "ShipData" again; afterwards the window goes back to the file that was
  // open, also when the backup failed.
  auto reopen = [&] {
    ship_db.SetDatabaseName(kShipDatabaseName);
    ship_db.SetDatabaseFileName(open_file);
    ship_db.Open();
  };
  rtl::ScopeGuard reopen_guard(reopen);
  ship_db.Close();
  WriteVesselBackup(kShipDatabaseName, BackupDB(), DBTable(), target);
  reopen_guard.RunNow();
  vessel::StoreBackupDate(DBTable(), kShipDatabaseName, date_text);
  ship_details_.BackupDate->setText(QString::fromStdString(date_text));
}

void TFormMain::ChangeDatabaseClick() {
  qvx::TQVXDatabase& ship_db = *ShipDB();
  // What a declined password goes back to.
  const std::filesystem::path file_before = ship_database_file_;
  const bool open_before = ship_db.Connected();
  const bool engines_open_before = ShipEngine().Active();
  const std::string status_before = StatusText();
  ship_db.Close();
  const TFileDialogRequest request{kVesselDatabaseFilter, ".qvx",
                                   (data_folder_ / kDatabaseFolderName).string(), ""};
  ship_db.SetDatabaseName(kShipDatabaseName);
  SetStatusText("Retriving Database Files");
  if (const std::optional<std::string> chosen = prompts_.OpenFileName(request)) {
    SetStatusText("Opening Database...");
    ship_database_file_ = *chosen;
  } else {
    ship_database_file_ = data_folder_ / DefaultDatabasePath;
  }
  ship_db.SetDatabaseFileName(ship_database_file_.string());
  if (!OpenAskingPassword(ship_db, prompts_)) {
    // The person would not give the password: the window stays on the database it had open.
    ship_database_file_ = file_before;
    ship_db.SetDatabaseFileName(file_before.string());
    if (open_before) ship_db.Open();
    if (engines_open_before) ShipEngine().Open();
    SetStatusText(status_before);
    return;
  }
  ShipEngine().Close();
  ShipEngine().SetDatabaseName(kShipDatabaseName);
  ShipEngine().SetTableName("ShipEngine");
  ShipEngine().Open();
  ResetChartCombos();
  ShowVesselRecord(LoadVesselRecord());
  SetStatusText("");
  FillEngineLists();
  ResetEntryPage();
  RefillSampleList();
  ResetHistoryPage();
}

}  // namespace app
