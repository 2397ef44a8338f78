/*
 * Makes the seven forms in a fixed order, each owned by its own unique_ptr. It then lends the main
 * window plain pointers to the other six and gives the search form the data sheet. The destructor
 * resets the forms one by one, the last made first.
 */
#include "app/main/application_forms.h"

#include "app/dialogs/cylinder_oil_form.h"
#include "app/dialogs/engine_details_form.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/dialogs/unit_oils_form.h"
#include "app/reports/data_sheet_form.h"

namespace app {

TApplicationForms::TApplicationForms(TPrompts& prompts, const std::filesystem::path& data_folder)
    : form_main_(std::make_unique<TFormMain>(prompts, data_folder)),
      search_engine_data_(std::make_unique<TFormSearchEngineData>(prompts)),
      engine_details_(std::make_unique<TFormEngineDetails>(prompts)),
      cylinder_oil_(std::make_unique<TFormCylinderOil>(prompts)),
      measured_data_(std::make_unique<TFormMeasuredData>(prompts)),
      unit_oils_(std::make_unique<TFormUnitOils>(prompts)),
      data_sheet_(std::make_unique<TFormDataSheet>()) {
  // The main window only borrows these pointers. They point at live forms until the destructor
  // starts resetting them.
  form_main_->SetForms({search_engine_data_.get(), engine_details_.get(), cylinder_oil_.get(),
                        measured_data_.get(), unit_oils_.get(), data_sheet_.get()});
  // The search form is the only form here that is handed the data sheet.
  search_engine_data_->SetDataSheet(data_sheet_.get());
}

TApplicationForms::~TApplicationForms() {
  data_sheet_.reset();
  unit_oils_.reset();
  measured_data_.reset();
  cylinder_oil_.reset();
  engine_details_.reset();
  search_engine_data_.reset();
  form_main_.reset();
}

}  // namespace app
