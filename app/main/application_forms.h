#pragma once
// TApplicationForms: the program's seven forms, made once at start-up in the order the program has
// always made them (the main window, then the search, engine, cylinder oil, measured-data, unit
// oils and data sheet forms) and ended in the reverse order.

#include <filesystem>
#include <memory>

#include "app/main/main_form.h"

namespace app {

class TApplicationForms {
 public:
  TApplicationForms(TPrompts& prompts, const std::filesystem::path& data_folder);
  ~TApplicationForms();
  TApplicationForms(const TApplicationForms&) = delete;
  TApplicationForms& operator=(const TApplicationForms&) = delete;

  TFormMain& FormMain() const { return *form_main_; }
  TFormSearchEngineData& FormSearchEngineData() const { return *search_engine_data_; }
  TFormEngineDetails& FormEngineDetails() const { return *engine_details_; }
  TFormCylinderOil& FormCylinderOil() const { return *cylinder_oil_; }
  TFormMeasuredData& FormMeasuredData() const { return *measured_data_; }
  TFormUnitOils& FormUnitOils() const { return *unit_oils_; }
  TFormDataSheet& FormDataSheet() const { return *data_sheet_; }

 private:
  std::unique_ptr<TFormMain> form_main_;
  std::unique_ptr<TFormSearchEngineData> search_engine_data_;
  std::unique_ptr<TFormEngineDetails> engine_details_;
  std::unique_ptr<TFormCylinderOil> cylinder_oil_;
  std::unique_ptr<TFormMeasuredData> measured_data_;
  std::unique_ptr<TFormUnitOils> unit_oils_;
  std::unique_ptr<TFormDataSheet> data_sheet_;
};

}  // namespace app
