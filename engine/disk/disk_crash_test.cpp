// Crash safety end to end: a child process commits numbered rows and is killed with SIGKILL at
// random moments; every reopen must find each committed row intact or say that the database
// needs repair.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/disk/testing/fleet_log_test_support.h"
#include "engine/storage/testing/storage_test_support.h"

namespace qvx {
namespace {

using testing::CreateFleetLogDatabase;
using testing::ExpectedFleetLogRow;
using testing::FleetLogConnection;
using testing::FleetLogRow;
using testing::TempFolder;

constexpr int32_t kBatch = 4;

// The child: commits batches of rows from first on and reports the last Id of each batch
// once its commit returned. It never returns into the test framework.
[[noreturn]] void CommitUntilKilled(const std::string& path, int32_t first, int report_fd) {
  int status = 0;
  try {
    FleetLogConnection connection(path, rtl::PosixFileSystem(), false);
    for (int32_t id = first; id < first + 400 * kBatch; id += kBatch) {
      connection.InsertCommitted(id, kBatch);
      const std::string line = std::to_string(id + kBatch - 1) + "\n";
      if (write(report_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
  } catch (...) {
    status = 3;
  }
  _exit(status);
}

// Reads report lines until count of them arrived or the pipe ended; returns the last number.
int32_t ReadReports(int fd, int32_t count, int32_t last) {
  std::string line;
  char c;
  while (count > 0 && read(fd, &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    last = std::stoi(line);
    line.clear();
    --count;
  }
  return last;
}

TEST(DiskCrashTest, EveryReopenAfterAKillHasAllCommittedRowsOrNeedsRepair) {
  TempFolder folder;
  const std::string path = folder.File("fleet_log.qvx");
  const std::string backup = folder.File("fleet_log.before");
  CreateFleetLogDatabase(path, rtl::PosixFileSystem());

  std::mt19937 random(20261212);
  int32_t committed = 0;  // rows 1 .. committed are in the file for sure
  int clean_rounds = 0;
  int repair_rounds = 0;
  for (int round = 0; round < 14; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing);
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(reports[0]);
      CommitUntilKilled(path, committed + 1, reports[1]);
    }
    close(reports[1]);
    // Some commits reported, then a kill somewhere in what follows.
    int32_t reported =
        ReadReports(reports[0], std::uniform_int_distribution<int32_t>(0, 3)(random), committed);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 8000)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);
    reported = ReadReports(reports[0], 1 << 30, reported);
    close(reports[0]);

    bool needs_repair = false;
    {
      FleetLogConnection reopened(path, rtl::PosixFileSystem(), false);
      needs_repair = reopened.NeedsRepair();
      if (!needs_repair) {
        std::vector<FleetLogRow> rows = reopened.ReadAll();
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        // The batch being committed at the kill may have made it before its report did.
        const int32_t found = static_cast<int32_t>(rows.size());
        ASSERT_TRUE(found == reported || found == reported + kBatch)
            << found << " rows, " << reported << " reported";
        for (int32_t i = 0; i < found; ++i)
          ASSERT_EQ(rows[static_cast<size_t>(i)], ExpectedFleetLogRow(i + 1));
        committed = found;
      }
    }
    if (needs_repair) {
      // A commit was cut short and the file says so. Go on from the copy taken before the round.
      ++repair_rounds;
      std::filesystem::copy_file(backup, path, std::filesystem::copy_options::overwrite_existing);
    } else {
      ++clean_rounds;
    }
  }
  EXPECT_GT(clean_rounds, 0);
  std::printf("crash rounds: %d clean, %d needing repair, %d rows committed\n", clean_rounds, repair_rounds,
              committed);
}

}  // namespace
}  // namespace qvx
