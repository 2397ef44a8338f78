// KORVEX Onboard Software: the program.

#include <cstdio>

#include "app/data_folder.h"
#include "app/handler_guard.h"
#include "app/main/application_forms.h"
#include "app/main/korvex_application.h"
#include "app/main/main_form.h"
#include "app/main/main_routine.h"
#include "app/qt_prompts.h"

int main(int argc, char** argv) {
  // The display check comes first, so without a display the program prints one line, returns 1 and
  // creates neither Qt objects nor a data folder.
  if (!app::HasDisplay()) {
    std::fprintf(stderr,
                 "KORVEX Onboard Software needs a display: start it on a desktop, or under Xvfb with "
                 "xvfb-run -a scripts/run.sh\n");
    return 1;
  }
  app::TQtPrompts prompts(app::kApplicationTitle);
  app::TKorvexApplication application(argc, argv, prompts);
  std::filesystem::path data_folder;
  // When RunGuarded reports a failure, the program returns 0 without running the main routine.
  if (!app::RunGuarded(prompts, [&] { data_folder = app::KorvexDataFolder(); })) return 0;
  return app::RunMainRoutine(prompts, data_folder, app::RunMessageLoop);
}
