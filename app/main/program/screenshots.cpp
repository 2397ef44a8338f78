// Renders every page of the main window and every dialog into PNG files, for a person to look at:
// korvex_screenshots <folder>. scripts/screenshots.sh runs it under Xvfb with a data folder of its
// own. It shows no prompt: any prompt ends it with a message on the standard error.

#include <QtGui/QPixmap>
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
#include "app/prompts.h"
#include "app/wait_form.h"
#include "platform/rtl/clock.h"

namespace {

// The screenshots expect no prompt: each one is reported and answered negatively.
class TReportingPrompts final : public app::TPrompts {
 public:
  int MessageBox(const std::string& text, const std::optional<std::string>& caption,
                 app::TMessageButtons) override {
    std::fprintf(stderr, "prompt: %s (%s)\n", text.c_str(), caption.value_or("no caption").c_str());
    failed = true;
    return app::mrCancel;
  }
  int InformationBox(const std::string& text, const std::optional<std::string>& caption,
                     app::TMessageButtons buttons) override {
    return MessageBox(text, caption, buttons);
  }
  void ShowException(const std::string& message) override {
    std::fprintf(stderr, "exception: %s\n", message.c_str());
    failed = true;
  }
  std::optional<std::string> SaveFileName(const app::TFileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> OpenFileName(const app::TFileDialogRequest&) override { return std::nullopt; }
  int ShowModal(QWidget&) override { return app::mrCancel; }
  void PrintPreview(QWidget&) override {}
  void MoveFocus(QWidget& target) override { target.setFocus(); }

  bool failed = false;
};

void Save(QWidget& widget, const std::string& path) {
  QApplication::processEvents();
  if (!widget.grab().save(QString::fromStdString(path), "PNG"))
    throw std::runtime_error("cannot write " + path);
  std::printf("%s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !app::HasDisplay()) {
    std::fprintf(stderr, "usage: korvex_screenshots <folder> (with a display, for example under xvfb-run)\n");
    return 2;
  }
  std::string folder = argv[1];
  TReportingPrompts prompts;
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
    app::SaveSampleScreens(forms, folder, Save);
  });
  return prompts.failed ? 1 : 0;
}
