#pragma once
// The program's main routine: one running copy, the application title, the seven forms, the
// message loop.

#include <filesystem>
#include <functional>
#include <string_view>

namespace app {

class TApplicationForms;
class TPrompts;

inline constexpr std::string_view kAlreadyRunningText = "KORVEX.exe already running";
inline constexpr std::string_view kAlreadyRunningCaption = "Check exe";

// Takes the single-instance lock in data_folder (creating the folder and its "Data" folder); when
// another copy holds it, shows "KORVEX.exe already running" / "Check exe" and returns 0 without
// making a form. Otherwise sets the application title, starts the database engine, makes the forms and hands
// them to run_loop (the Qt event loop in the program, a test's checks in the tests); the lock is released
// when run_loop returns. An exception on the way is shown by prompts.ShowException. Returns 0.
int RunMainRoutine(TPrompts& prompts, const std::filesystem::path& data_folder,
                   const std::function<void(TApplicationForms& forms)>& run_loop);

// The program's run_loop: shows the main window and runs the Qt event loop until the window
// closes. When the window's first display (FormShow) fails, the failure was shown and the
// program ends without running the loop; when the person declined the vessel database's
// password, it ends without showing the window.
void RunMessageLoop(TApplicationForms& forms);

}  // namespace app
