// Renders every page of the main window and every dialog into PNG files, for a person to look at:
// korvex_screenshots <folder>. scripts/screenshots.sh runs it under Xvfb with a data folder of its
// own. It shows no prompt: any prompt ends it with a message on the standard error.

#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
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
#include "app/prompts.h"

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
  app::RunMainRoutine(prompts, app::KorvexDataFolder(), [&](app::TApplicationForms& forms) {
    app::TFormMain& main = forms.FormMain();
    main.show();
    const char* const page_files[] = {"1-engine-detail", "2-data-entry", "3-historical-data",
                                      "4-charting",      "5-terms",      "6-contacts"};
    Save(main, folder + "/0-start.png");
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
  });
  return prompts.failed ? 1 : 0;
}
