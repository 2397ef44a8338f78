// Renders every page of the main window and every dialog into PNG files, for a person to look at:
// korvex_screenshots <folder>. scripts/screenshots.sh runs it under Xvfb with a data folder of its
// own. It shows no prompt: any prompt ends it with a message on the standard error.

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/data_folder.h"
#include "app/dialogs/cylinder_oil_form.h"
#include "app/dialogs/engine_details_form.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/dialogs/unit_oils_form.h"
#include "app/main/application_forms.h"
#include "app/main/korvex_application.h"
#include "app/main/main_form.h"
#include "app/main/main_routine.h"
#include "app/main/page_control.h"
#include "app/main/program/sample_screens.h"
#include "app/main/program/screenshot_fixture.h"
#include "app/password_form.h"
#include "app/prompts.h"
#include "app/unattended_prompts.h"
#include "app/wait_form.h"
#include "engine/query/query_component.h"
#include "platform/rtl/clock.h"

namespace {

void Save(QWidget& widget, const std::string& path) {
  QApplication::processEvents();
  if (!widget.grab().save(QString::fromStdString(path), "PNG"))
    throw std::runtime_error("cannot write " + path);
  std::printf("%s\n", path.c_str());
}

// What the screen shows of the widget's window once the paints asked for are done: the window
// system's copy of them, as a crew member sees it, where grab() would paint everything afresh.
void SaveScreen(QWidget& widget, const std::string& path) {
  for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
  QWidget& window = *widget.window();
  if (!window.screen()->grabWindow(window.winId()).save(QString::fromStdString(path), "PNG"))
    throw std::runtime_error("cannot write " + path);
  std::printf("%s\n", path.c_str());
}

// The whole screen, to show where the windows stand on it.
void SaveWholeScreen(const std::string& path) {
  for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
  if (!QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path), "PNG"))
    throw std::runtime_error("cannot write " + path);
  std::printf("%s\n", path.c_str());
}

// An engine of that designation and cylinder count with eight samples of readings for each unit.
void AddChartEngine(const std::string& designation, int units) {
  auto run = [](const std::string& statement) {
    qvx::TQVXQuery query;
    query.SetDatabaseName(app::kShipDatabaseName);
    query.SetSQL(statement);
    query.ExecSQL();
  };
  auto last_id = [](const std::string& statement) {
    qvx::TQVXQuery query;
    query.SetDatabaseName(app::kShipDatabaseName);
    query.SetSQL(statement);
    query.Open();
    return query.Fields()[0].AsString();
  };
  run("INSERT INTO ShipEngine (EngineDesignation, NoOfCylinders, BNLowAlarm, BNHighAlarm, FELowAlarm, "
      "FEHighAlarm) "
      "VALUES ('" +
      designation + "', " + std::to_string(units) + ", 10, 50, 150, 200)");
  const std::string engine_id = last_id("SELECT MAX(EngineID) FROM ShipEngine");
  for (int sample = 0; sample < 8; ++sample) {
    run("INSERT INTO SampleData (EngineID, DateSampled, EngineRunningHours) VALUES (" + engine_id + ", '" +
        std::to_string(sample + 1) + "/15/2009', " + std::to_string(12000 + 480 * sample) + ")");
    const std::string sample_id = last_id("SELECT MAX(SampleID) FROM SampleData");
    for (int unit = 1; unit <= units; ++unit) {
      int iron = 40 + 14 * sample + 9 * unit + (sample * unit) % 11;
      int bn = 62 - 4 * sample + 2 * unit - (sample + unit) % 5;
      run("INSERT INTO MeasuredData VALUES (" + sample_id + ", " + std::to_string(unit) + ", 1, " +
          std::to_string(iron) + ", " + std::to_string(bn) + ", 0." +
          std::to_string(1 + (sample + unit) % 8) + ", null)");
    }
  }
}

// The Charting page with drawn charts: an engine ME1 of six units and ME16 of sixteen, with eight
// samples each, added to the fixture fleet. The drawing of ME16 is taken from the screen right
// after Draw Chart, over ME1's drawing before it.
void SaveCharts(app::TFormMain& main, const std::string& folder) {
  AddChartEngine("ME1", 6);
  AddChartEngine("ME16", 16);
  main.FillEngineLists();
  const app::TChartingControls& charting = main.Charting();
  const char* const charts[][3] = {{"4-charting-hours-iron", "Engine Running Hours", "Iron (ppm)"},
                                   {"4-charting-bn-iron", "BN (mg KOH/g)", "Iron (ppm)"},
                                   {"4-charting-hours-bn", "Engine Running Hours", "BN (mg KOH/g)"}};
  for (const auto& chart : charts) {
    charting.ComboEquip->setCurrentIndex(charting.ComboEquip->findText("ME1"));
    charting.ComboXAxis->setCurrentIndex(charting.ComboXAxis->findText(chart[1]));
    charting.ComboYAxis->setCurrentIndex(charting.ComboYAxis->findText(chart[2]));
    charting.DrawChart->click();
    Save(main, folder + "/" + chart[0] + ".png");
  }
  charting.ComboEquip->setCurrentIndex(charting.ComboEquip->findText("ME16"));
  charting.ComboXAxis->setCurrentIndex(charting.ComboXAxis->findText("BN (mg KOH/g)"));
  charting.ComboYAxis->setCurrentIndex(charting.ComboYAxis->findText("Iron (ppm)"));
  charting.DrawChart->click();
  SaveScreen(main, folder + "/4-charting-16-units-bn-iron-screen.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !app::HasDisplay()) {
    std::fprintf(stderr, "usage: korvex_screenshots <folder> (with a display, for example under xvfb-run)\n");
    return 2;
  }
  std::string folder = argv[1];
  app::TUnattendedPrompts prompts;
  app::TKorvexApplication application(argc, argv, prompts);
  const std::filesystem::path data_folder = app::KorvexDataFolder();
  // The first picture is the first start of a new installation; the rest show the fixture fleet.
  app::RunMainRoutine(prompts, data_folder, [&](app::TApplicationForms& forms) {
    forms.FormMain().show();
    Save(forms.FormMain(), folder + "/0-first-start.png");
  });
  app::screenshots::BuildFixtureDatabase(data_folder);
  app::RunMainRoutine(prompts, data_folder, [&](app::TApplicationForms& forms) {
    app::TFormMain& main = forms.FormMain();
    main.show();
    const char* const page_files[] = {"1-engine-detail", "2-data-entry", "3-historical-data",
                                      "4-charting",      "5-terms",      "6-contacts"};
    Save(main, folder + "/0-start.png");
    SaveWholeScreen(folder + "/0-start-screen.png");
    // The engine list of the entry page, open: ordered by designation.
    main.PageControl1().setCurrentIndex(app::pgDataEntry);
    main.Entry().Fields.EngineCombo->showPopup();
    QApplication::processEvents();
    Save(*main.Entry().Fields.EngineCombo->view()->window(), folder + "/2-data-entry-engine-list.png");
    main.Entry().Fields.EngineCombo->hidePopup();
    for (int page = 0; page < 6; ++page) {
      // As the user chooses the page, so the page flow runs.
      main.PageControl1().setCurrentIndex(page);
      Save(main, folder + "/" + page_files[page] + ".png");
    }
    main.PageControl1().setCurrentIndex(app::pgCharting);
    SaveCharts(main, folder);
    QWidget* dialogs[] = {&forms.FormSearchEngineData(), &forms.FormEngineDetails(), &forms.FormCylinderOil(),
                          &forms.FormMeasuredData(), &forms.FormUnitOils()};
    for (QWidget* dialog : dialogs) {
      dialog->show();
      Save(*dialog, folder + "/dialog-" + dialog->objectName().toStdString() + ".png");
      dialog->hide();
    }
    // The engine dialog with a row chosen, and the unit oils of the main engine.
    app::TFormEngineDetails& engines = forms.FormEngineDetails();
    engines.show();
    engines.EngineTable().First();
    engines.LoadEngineFields();
    Save(engines, folder + "/dialog-FormEngineDetails-loaded.png");
    engines.hide();
    app::TFormUnitOils& unit_oils = forms.FormUnitOils();
    unit_oils.show();
    unit_oils.Controls().SystemList->setCurrentIndex(unit_oils.Controls().SystemList->findText("ME PORT"));
    unit_oils.SystemListChange();
    Save(unit_oils, folder + "/dialog-FormUnitOils-engine.png");
    unit_oils.hide();
    // The engine's wait dialog, as a long table copy shows it.
    app::TWaitForm wait(rtl::DefaultClock());
    wait.SetProgress(0);
    wait.ShowWaitDialog("Copy Table...");
    wait.SetProgress(30);
    wait.show();
    Save(wait, folder + "/dialog-frmWait.png");
    wait.CloseWaitDialog();
    // The password prompt of an encrypted vessel database, a password typed.
    app::TPasswordForm password("");
    password.show();
    QApplication::processEvents();
    password.Pass().setText("Tide-2009");
    Save(password, folder + "/dialog-QVXPassDialog.png");
    password.hide();
    app::SaveSampleScreens(forms, folder, Save);
  });
  return prompts.Unexpected() != 0 ? 1 : 0;
}
