#pragma once
// Test support of the main window: a data folder of the test's own with its "Data" folder, the
// database engine (on a disk that a test can fill up), the clock fixed at noon of 7 March 2009,
// the invariant formats ("." and M/d/yyyy), scripted prompts, and the program's seven forms, made
// on first use so that a test can prepare the vessel database first.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_dialogs_form.h"
#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/main/page_control.h"
#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"
#include "platform/rtl/testing/full_disk_file_system.h"

namespace app::testing {

// 2009-03-07 12:00 UTC: the same calendar day in every time zone the tests may run in.
inline constexpr int64_t kMainFormNoonMilliseconds = 1236427200000;

class TMainFormFixture : public ::testing::Test {
 protected:
  // With engine_asks the engine asks through the program's forms (the password prompt among
  // them), which the scripted prompts answer; otherwise it asks nothing.
  explicit TMainFormFixture(bool engine_asks = false)
      : engine_(engine_asks ? &engine_dialogs_ : nullptr, &disk_) {
    std::filesystem::create_directories(DataFolder() / "Data");
  }
  ~TMainFormFixture() override { forms_.reset(); }

  std::filesystem::path DataFolder() const { return std::filesystem::path(folder_.Path()); }
  std::filesystem::path ShipDataFile() const { return DataFolder() / "Data" / "ShipData.qvx"; }

  TApplicationForms& Forms() {
    if (!forms_) forms_ = std::make_unique<TApplicationForms>(prompts_, DataFolder());
    return *forms_;
  }
  TFormMain& Main() { return Forms().FormMain(); }
  // Chooses a page as the user does: the page flow runs.
  void ChoosePage(int index) { Main().PageControl1().setCurrentIndex(index); }

  // Builds the default vessel database before the forms are made and runs the statements in it.
  void PrepareShipData(const std::vector<std::string>& statements) {
    CreateVesselDatabase(ShipDataFile());
    RunInShipData(ShipDataFile(), statements);
  }
  // Runs statements in a database file through a component of its own.
  static void RunInShipData(const std::filesystem::path& file, const std::vector<std::string>& statements) {
    qvx::TQVXDatabase database;
    database.SetDatabaseName("MainFormFixture");
    database.SetDatabaseFileName(file.string());
    database.Open();
    for (const std::string& statement : statements) {
      qvx::TQVXQuery query;
      query.SetDatabaseName("MainFormFixture");
      query.SetSQL(statement);
      query.ExecSQL();
    }
  }

  // First, so that the widgets below find it.
  QApplication& application_ = TestApplication();
  rtl::testing::TempFolder folder_{"korvex-main-form-"};
  rtl::FakeClock clock_{0, kMainFormNoonMilliseconds};
  rtl::ScopedDefaultClock installed_clock_{clock_};
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  TScriptedPrompts prompts_;
  TEngineDialogsForm engine_dialogs_{prompts_, clock_};
  // The disk under the engine's files: the operating system's, until a test fills it.
  rtl::testing::FullDiskFileSystem disk_{rtl::PosixFileSystem()};
  TProgramEngine engine_;
  std::unique_ptr<TApplicationForms> forms_;
};

}  // namespace app::testing
