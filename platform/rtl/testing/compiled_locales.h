#pragma once
// glibc locales compiled from glibc's locale sources for the tests of one program, into a private
// folder that setlocale and newlocale read through $LOCPATH, so that the tests need neither the
// locales the machine has installed nor root. localedef spends over a second of CPU on a locale,
// and several tests of a program ask for the same ones: each locale is compiled once per program
// run, on its first use, and the folder goes when the program ends.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>

#include "platform/rtl/testing/environment_test_support.h"

namespace rtl::testing {

// The folder holding "<name>.UTF-8" for each of names (such as "de_DE"), or "" where one of them
// cannot be compiled here (no localedef, or no source of that locale).
inline std::string CompiledLocaleFolder(std::initializer_list<const char*> names) {
  static std::mutex mutex;
  static std::set<std::string> compiled;
  const std::lock_guard lock(mutex);
  if (!std::filesystem::exists("/usr/bin/localedef")) return "";
  static const TempFolder folder("korvex_locales_");
  for (const std::string name : names) {
    if (compiled.count(name) != 0) continue;
    const std::string target = folder.PathOf(name + ".UTF-8");
    if (!std::filesystem::exists("/usr/share/i18n/locales/" + name)) return "";
    // -c: a locale source that draws warnings is still compiled; whether it was is what counts.
    const std::string command =
        "/usr/bin/localedef -c -i " + name + " -f UTF-8 '" + target + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1 || !std::filesystem::exists(target)) return "";
    compiled.insert(name);
  }
  return folder.Path();
}

}  // namespace rtl::testing
