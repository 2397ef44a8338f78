#include "app/main/main_routine.h"

#include <QtGui/QFont>
#include <QtWidgets/QApplication>
#include <memory>
#include <string>

#include "app/data_folder.h"
#include "app/engine_dialogs_form.h"
#include "app/handler_guard.h"
#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/prompts.h"
#include "app/schema/program_engine.h"
#include "app/single_instance.h"
#include "platform/rtl/clock.h"

namespace app {

int RunMainRoutine(TPrompts& prompts, const std::filesystem::path& data_folder,
                   const std::function<void(TApplicationForms& forms)>& run_loop) {
  RunGuarded(prompts, [&] {
    CreateDataFolders(data_folder);
    std::unique_ptr<TSingleInstanceLock> lock = TSingleInstanceLock::TryAcquire(data_folder);
    if (!lock) {
      prompts.ShowMessage(std::string(kAlreadyRunningText), std::string(kAlreadyRunningCaption));
      return;
    }
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setApplicationDisplayName(kApplicationTitle);
    // The forms were laid out for a small sans-serif face; Liberation Sans has Arial's metrics.
    QFont font("Liberation Sans");
    font.setPixelSize(12);
    QApplication::setFont(font);
    // The engine lives longer than the forms whose components use it.
    TEngineDialogsForm engine_dialogs(prompts, rtl::DefaultClock());
    TProgramEngine engine(&engine_dialogs);
    TApplicationForms forms(prompts, data_folder);
    run_loop(forms);
  });
  return 0;
}

void RunMessageLoop(TApplicationForms& forms) {
  TFormMain& main = forms.FormMain();
  if (main.PasswordDeclined()) return;
  main.show();
  // A first display that failed was shown already and ends the program.
  if (main.FormShowFailed()) return;
  QApplication::exec();
}

}  // namespace app
