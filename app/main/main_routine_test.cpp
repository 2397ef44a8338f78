/*
 * Tests the main routine end to end. Each test gets a Qt application, a new temporary folder whose
 * subfolder is the data folder, and scripted prompts that list the messages, exceptions and modal
 * dialogs a run must show, in order. Most tests call RunMainRoutine in-process with a run_loop
 * lambda that inspects the forms or records whether it ran. Two tests start the built program as a
 * child process with posix_spawn: one checks that it holds its lock until killed, the other checks
 * what it prints without a display. TUnprivilegedFiles, ProgramEnvironment, StartProgram and
 * HoldsFlock serve those cases.
 */
#include "app/main/main_routine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/dialogs/cylinder_oil_form.h"
#include "app/dialogs/engine_details_form.h"
#include "app/dialogs/measured_data_form.h"
#include "app/dialogs/search_engine_data_form.h"
#include "app/dialogs/unit_oils_form.h"
#include "app/main/application_forms.h"
#include "app/main/main_form.h"
#include "app/password_form.h"
#include "app/reports/data_sheet_form.h"
#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/single_instance.h"
#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/testing/environment_test_support.h"

// The process environment, which ProgramEnvironment walks to build the child's environment.
extern char** environ;

namespace app {
namespace {

using testing::TScriptedPrompts;

// Members are built in declaration order, so the application exists before the temporary folder
// and the prompts that the forms will use.
class MainRoutineTest : public ::testing::Test {
 protected:
  // One level below the temporary folder, so RunMainRoutine itself has to create it and its Data
  // folder.
  std::filesystem::path DataFolder() const { return std::filesystem::path(folder_.Path()) / "korvex"; }

  // First, so that the widgets below find it.
  QApplication& application_ = testing::TestApplication();
  rtl::testing::TempFolder folder_{"korvex-main-routine-"};
  TScriptedPrompts prompts_;
};

// Checks the success path: run_loop runs once, the title is set, the seven forms exist with the
// expected object names, and the lock is held during run_loop and free after it.
TEST_F(MainRoutineTest, FirstStartMakesTheSevenFormsUnderTheLock) {
  bool ran = false;
  EXPECT_EQ(RunMainRoutine(
                prompts_, DataFolder(),
                [&](TApplicationForms& forms) {
                  ran = true;
                  EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), "KORVEX Onboard Software");
                  // The two arrays pair each form with its expected objectName by position; the
                  // loop bound of 7 must match both lengths.
                  const QWidget* made[] = {&forms.FormMain(),          &forms.FormSearchEngineData(),
                                           &forms.FormEngineDetails(), &forms.FormCylinderOil(),
                                           &forms.FormMeasuredData(),  &forms.FormUnitOils(),
                                           &forms.FormDataSheet()};
                  const char* names[] = {"FormMain",        "FormSearchEngineData", "FormEngineDetails",
                                         "FormCylinderOil", "FormMeasuredData",     "FormUnitOils",
                                         "FormDataSheet"};
                  for (int form = 0; form < 7; ++form)
                    EXPECT_EQ(made[form]->objectName().toStdString(), names[form]);
                  EXPECT_EQ(forms.FormCylinderOil().windowTitle().toStdString(), "Cylinder Oil");
                  EXPECT_EQ(forms.FormSearchEngineData().windowTitle().toStdString(), "Search Engine");
                  // The forms are made hidden; the lock is held while they live.
                  EXPECT_TRUE(forms.FormEngineDetails().isHidden());
                  // While the routine's lock is alive, a second TryAcquire returns null, as it
                  // would for a second copy of the program.
                  EXPECT_EQ(TSingleInstanceLock::TryAcquire(DataFolder()), nullptr);
                }),
            0);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(std::filesystem::is_directory(DataFolder() / "Data"));
  // After RunMainRoutine returns, the lock has been released, so this acquire succeeds; the
  // returned lock is dropped at the end of the statement.
  EXPECT_NE(TSingleInstanceLock::TryAcquire(DataFolder()), nullptr);
}

// While it lives, files are made with the rights of an unprivileged user, so that a folder without
// write permission refuses them even to a test run as root (setfsuid drops the file-system
// capabilities of this thread).
class TUnprivilegedFiles {
 public:
  // Only a root process switches its file-system uid; for any other user the folder permissions
  // already apply, and the destructor restores uid 0 only when the constructor switched away from
  // it.
  TUnprivilegedFiles() : root_(geteuid() == 0) {
    if (root_) setfsuid(kNobody);
  }
  ~TUnprivilegedFiles() {
    if (root_) setfsuid(0);
  }
  // Not copyable, so the restore in the destructor runs only once.
  TUnprivilegedFiles(const TUnprivilegedFiles&) = delete;
  TUnprivilegedFiles& operator=(const TUnprivilegedFiles&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  bool root_;
};

// Makes Data read-only so the default database cannot be created. The run must show the create
// failure and then the missing-file error, and the message loop must never start.
TEST_F(MainRoutineTest, UnwritableDataFolderIsShownAndEndsTheProgram) {
  const std::filesystem::path data = DataFolder() / "Data";
  std::filesystem::create_directories(data);
  namespace fs = std::filesystem;
  // The temporary folder and the data folder stay traversable for others, so the unprivileged
  // file-system uid can reach Data; Data grants read and execute but no write to anyone.
  fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(DataFolder(), fs::perms::all);
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string file = (data / "ShipData.qvx").string();
  // The two exceptions are expected in this order. Both messages contain the full file path, so
  // they are built from file.
  prompts_
      .ExpectException("Cannot create file: '" + file +
                       ".creating' Error code: 13. ErrorMessage: Permission denied - Native error: 30361")
      .ExpectException("ShipDB: Database file '" + file + "' does not exist");
  bool loop_ran = false;
  {
    // Scoped so that a root run gets its file-system uid back before the checks and the permission
    // reset below.
    TUnprivilegedFiles unprivileged;
    RunMainRoutine(prompts_, DataFolder(), [&](TApplicationForms& forms) {
      // The loop, were it started, would end at once.
      QTimer quit;
      quit.setSingleShot(true);
      QObject::connect(&quit, &QTimer::timeout, [&] {
        loop_ran = true;
        QApplication::quit();
      });
      // With a zero interval the timer fires only once the event loop is running, so loop_ran
      // records whether RunMessageLoop reached QApplication::exec.
      quit.start(0);
      RunMessageLoop(forms);
    });
  }
  EXPECT_FALSE(loop_ran);
  EXPECT_FALSE(std::filesystem::exists(file));
  fs::permissions(data, fs::perms::owner_all);
}

// Builds an encrypted default database holding one vessel, then runs the routine twice. With the
// right password, the loop runs and the main window is visible. With a wrong password followed by
// Cancel, neither happens.
TEST_F(MainRoutineTest, AnEncryptedVesselDatabaseAsksForItsPasswordAtStartAndCancelEndsTheProgram) {
  std::filesystem::create_directories(DataFolder() / "Data");
  {
    // The default database, enciphered, with its vessel.
    TProgramEngine engine;
    qvx::TQVXDatabase database;
    database.SetDatabaseName("EncryptedVessel");
    database.SetDatabaseFileName((DataFolder() / "Data" / "ShipData.qvx").string());
    database.SetPassword("Tide-2009");
    database.CreateDatabase();
    database.Open();
    CreateShipTables("EncryptedVessel");
    qvx::TQVXQuery query;
    query.SetDatabaseName("EncryptedVessel");
    query.SetSQL(
        "INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('ARCTIC DAWN', '7654321', '')");
    query.ExecSQL();
  }
  // types(text) returns a modal handler that casts the shown dialog to TPasswordForm and enters
  // text into its password field, for use with ExpectModal.
  auto types = [](const char* text) {
    return [text](QWidget& form) { dynamic_cast<TPasswordForm&>(form).Pass().setText(text); };
  };
  // run_once returns whether the loop ran, whether the main window was visible when the timer
  // fired, and the ship name the main form loaded; the timer hides the window before quitting the
  // loop.
  auto run_once = [&] {
    bool loop_ran = false;
    bool shown = false;
    std::string vessel;
    RunMainRoutine(prompts_, DataFolder(), [&](TApplicationForms& forms) {
      vessel = forms.FormMain().ShipDetails().ShipName->text().toStdString();
      QTimer quit;
      quit.setSingleShot(true);
      QObject::connect(&quit, &QTimer::timeout, [&] {
        loop_ran = true;
        shown = forms.FormMain().isVisible();
        forms.FormMain().hide();
        QApplication::quit();
      });
      quit.start(0);
      RunMessageLoop(forms);
    });
    // Fails the test if a queued prompt was never shown during this run.
    EXPECT_TRUE(prompts_.AllShown());
    return std::make_tuple(loop_ran, shown, vessel);
  };

  // The right password on the first try, so the expected result is (true, true, vessel name).
  prompts_.ExpectModal("QVXPassDialog", mrOk, types("Tide-2009"));
  EXPECT_EQ(run_once(), std::make_tuple(true, true, std::string("ARCTIC DAWN")));

  // Cancel, also after a wrong password: no window and no message; the program ends.
  prompts_.ExpectModal("QVXPassDialog", mrOk, types("wrong"))
      .ExpectException("Cannot open database because incorrect password - Native error: 30445")
      .ExpectModal("QVXPassDialog", mrCancel);
  // After Cancel the main form has no ship name and RunMessageLoop returns before show, so the
  // timer never fires.
  EXPECT_EQ(run_once(), std::make_tuple(false, false, std::string()));
}

// The test holds the lock itself, as a running copy would. The routine must show the
// already-running message, return 0 and never call run_loop.
TEST_F(MainRoutineTest, SecondStartShowsItsMessageAndMakesNoForm) {
  std::filesystem::create_directories(DataFolder());
  auto running = TSingleInstanceLock::TryAcquire(DataFolder());
  ASSERT_NE(running, nullptr);
  prompts_.ExpectMessage("KORVEX.exe already running", "Check exe");
  bool ran = false;
  EXPECT_EQ(RunMainRoutine(prompts_, DataFolder(), [&](TApplicationForms&) { ran = true; }), 0);
  EXPECT_FALSE(ran);
}

// A regular file stands where a parent of the data folder should be, so creating the folder fails
// with Not a directory; the failure is shown as an exception and the routine still returns 0.
TEST_F(MainRoutineTest, DataFolderThatCannotBeMadeIsShownAndEndsTheProgram) {
  std::ofstream(folder_.PathOf("ShipData.qvx")) << "a file where the data folder should be";
  std::filesystem::path blocked = std::filesystem::path(folder_.PathOf("ShipData.qvx")) / "korvex";
  prompts_.ExpectException("Cannot create the folder " + (blocked / "Data").string() + ": Not a directory");
  bool ran = false;
  EXPECT_EQ(RunMainRoutine(prompts_, blocked, [&](TApplicationForms&) { ran = true; }), 0);
  EXPECT_FALSE(ran);
}

// The program's environment: this one without the display variables, with those given added.
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& added) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable = *entry;
    std::string name = variable.substr(0, variable.find('='));
    // XDG_DATA_HOME is removed along with the display variables, so the only value the child sees
    // is the one a test adds, and its data folder lands in the temporary folder.
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
        name != "XDG_DATA_HOME")
      variables.push_back(variable);
  }
  variables.insert(variables.end(), added.begin(), added.end());
  return variables;
}

// Starts the program; its standard error goes to error_file when one is given.
pid_t StartProgram(const std::vector<std::string>& environment, const std::string& error_file = "") {
  // posix_spawn takes a null-terminated array of char pointers. These point into environment, so
  // environment must outlive the spawn call.
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // When error_file is given, the child's standard error is opened on that file, created or
  // truncated, before the program starts.
  if (!error_file.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = KORVEX_PROGRAM_PATH;
  // argv holds only the program path and the terminating null, so the program gets no arguments.
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Returns -1 when spawning fails; the tests catch this with ASSERT_GT(program, 0).
  return failed == 0 ? pid : -1;
}

// True when /proc/locks lists a flock of the process on the file.
bool HoldsFlock(pid_t pid, const std::filesystem::path& file) {
  // Matches by inode. Each /proc/locks line holds the lock number, kind, mode, access, owning pid
  // and a device:inode field, and the last field must end in ':' plus the file's inode. For
  // example, a file with inode 4321 matches the field 08:02:4321.
  struct stat status {};
  // A lock file that does not exist yet means no lock, so the caller keeps polling.
  if (stat(file.c_str(), &status) != 0) return false;
  std::string inode = ":" + std::to_string(status.st_ino);
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, owner, where;
    fields >> number >> kind >> mode >> access >> owner >> where;
    // Checking where.size() > inode.size() keeps compare in range and requires a device prefix
    // before the inode.
    if (kind == "FLOCK" && access == "WRITE" && owner == std::to_string(pid) && where.size() > inode.size() &&
        where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
      return true;
  }
  return false;
}

// Starts the real program offscreen with its data under the temporary folder and waits until it
// holds the lock file's flock. It then checks that an in-process start is refused, kills the
// program with SIGKILL, and checks that a new start runs.
TEST_F(MainRoutineTest, RunningProgramHoldsTheLockUntilItIsKilled) {
  pid_t program =
      StartProgram(ProgramEnvironment({"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + folder_.Path()}));
  ASSERT_GT(program, 0);
  // The child is expected to use DataFolder() as its data folder, derived from the XDG_DATA_HOME
  // it was given.
  std::filesystem::path lock_file = DataFolder() / "Korvex.0.lock";
  // Waits for the start, however slow the machine; a program that ends instead fails the test.
  int status = 0;
  bool holding = false;
  while (!(holding = HoldsFlock(program, lock_file))) {
    // With WNOHANG, waitpid returns 0 while the child still runs; any other value means it exited
    // or the wait failed, so the loop stops with a failure instead of polling forever.
    ASSERT_EQ(waitpid(program, &status, WNOHANG), 0) << "the program ended before it took the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  prompts_.ExpectMessage("KORVEX.exe already running", "Check exe");
  bool ran = false;
  RunMainRoutine(prompts_, DataFolder(), [&](TApplicationForms&) { ran = true; });
  EXPECT_FALSE(ran);

  // SIGKILL gives the program no chance to release the lock itself.
  ASSERT_EQ(kill(program, SIGKILL), 0);
  ASSERT_EQ(waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The kernel dropped the killed program's lock: the next start runs.
  RunMainRoutine(prompts_, DataFolder(), [&](TApplicationForms&) { ran = true; });
  EXPECT_TRUE(ran);
}

// Starts the program with no display variables. It must exit with status 1, print exactly one line
// on standard error naming the need for a display and the xvfb-run command, and create no data
// folder.
TEST_F(MainRoutineTest, ProgramWithoutADisplaySaysSoInOneLineAndEnds) {
  std::string error_file = folder_.PathOf("stderr.txt");
  pid_t program = StartProgram(ProgramEnvironment({"XDG_DATA_HOME=" + folder_.Path()}), error_file);
  ASSERT_GT(program, 0);
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream error(error_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(error, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("needs a display"), std::string::npos);
  EXPECT_NE(lines[0].find("xvfb-run -a scripts/run.sh"), std::string::npos);
  // It made nothing in the data folder.
  EXPECT_FALSE(std::filesystem::exists(DataFolder()));
}

}  // namespace
}  // namespace app
