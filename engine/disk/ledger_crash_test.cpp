// Crash safety of a shared (multi-user) database file under several writers: money moves
// between accounts, one transaction per move with its ledger row, so that any half transaction
// breaks the books. Writer processes are killed at random moments and at chosen writes inside
// their transactions; after every round the file either opens as needing repair or balances,
// holds every move whose commit returned and nothing torn.
//
// KORVEX_CRASH_ROUNDS sets the number of rounds of each test (a handful by default, so that the
// tests stay short under the sanitizers; run thousands offline).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/disk/testing/ledger_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/testing/killing_file_system.h"

namespace qvx {
namespace {

using testing::CreateLedgerDatabase;
using testing::LedgerConnection;
using testing::LedgerState;
using testing::TempFolder;

constexpr int32_t kWriters = 3;
// Exit codes of a writer that was not killed.
constexpr int kExitLearnedNeedsRepair = 4;
constexpr int kExitFailed = 3;

int Rounds(int default_rounds) {
  const char* text = std::getenv("KORVEX_CRASH_ROUNDS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : default_rounds;
}

// Where a writer kills itself: at the nth write or sync from the start of its move number
// `move` (counted from 0 in this round), the write landing torn_bytes first. nth 0: never.
struct KillPoint {
  int32_t move = 0;
  int64_t nth = 0;
  int64_t torn_bytes = 0;
};

// A writer: its moves from first_seq on, each reported as "writer seq" once its commit returned.
// It never returns into the test framework.
[[noreturn]] void RunWriter(const std::string& path, int32_t writer, int32_t first_seq, int report_fd,
                            KillPoint kill_point) {
  rtl::testing::KillingFileSystem file_system(rtl::PosixFileSystem());
  int status = 0;
  try {
    LedgerConnection connection(path, file_system, /*multi_user=*/true);
    std::mt19937 random(static_cast<uint32_t>(getpid()));
    for (int32_t seq = first_seq; seq < first_seq + 100000; ++seq) {
      // A short pause between moves lets the other writers take their turn at the locks.
      usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(random));
      if (kill_point.nth > 0 && seq == first_seq + kill_point.move) {
        file_system.ArmKill(kill_point.nth, kill_point.torn_bytes);
      }
      // Armed, the count runs on into the next moves until it strikes.
      connection.Move(writer, seq);
      const std::string line = std::to_string(writer) + " " + std::to_string(seq) + "\n";
      if (write(report_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
  } catch (const EQVXException& error) {
    status = error.NativeError() == 20384 ? kExitLearnedNeedsRepair : kExitFailed;
    if (status == kExitFailed) std::fprintf(stderr, "writer %d: %s\n", writer, error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "writer %d: %s\n", writer, error.what());
    status = kExitFailed;
  }
  _exit(status);
}

struct RoundResult {
  std::map<int32_t, int32_t> reported;  // the last seq per writer whose commit returned
  bool some_writer_learned_needs_repair = false;
};

// How a round's writers end.
enum class RoundEnd {
  kAfterVictim,  // writer 1 kills itself at its kill point; the others are killed after it
  kAtRandom,     // all are killed after a few returned moves and a random pause
  kBetweenMoves  // each is killed right after one of its commits returned
};

class LedgerCrashTest : public ::testing::Test {
 protected:
  LedgerCrashTest() {
    CreateLedgerDatabase(path_, rtl::PosixFileSystem());
    LedgerConnection(path_, rtl::PosixFileSystem(), true).OpenAccounts();
    for (int32_t writer = 1; writer <= kWriters; ++writer) committed_[writer] = 0;
  }

  // Starts every writer; kill_point applies to writer 1 only; end says how the round ends.
  RoundResult RunRound(const KillPoint& kill_point, RoundEnd end) {
    std::filesystem::copy_file(path_, backup_, std::filesystem::copy_options::overwrite_existing);
    int reports[2];
    EXPECT_EQ(pipe(reports), 0);
    std::vector<pid_t> children;
    for (int32_t writer = 1; writer <= kWriters; ++writer) {
      const pid_t child = fork();
      if (child == 0) {
        close(reports[0]);
        RunWriter(path_, writer, committed_[writer] + 1, reports[1], writer == 1 ? kill_point : KillPoint{});
      }
      children.push_back(child);
    }
    close(reports[1]);

    RoundResult result;
    std::vector<int> statuses(children.size(), -1);
    if (end == RoundEnd::kAfterVictim) {
      waitpid(children[0], &statuses[0], 0);
      Pause(0, 30);
    } else if (end == RoundEnd::kBetweenMoves) {
      // Each writer is killed as soon as a commit of its own has returned: it is then in its
      // pause before the next move, however slow the machine makes its commits.
      size_t killed = 0;
      for (int32_t writer; killed < children.size() && (writer = ReadOneReport(reports[0], result)) != 0;) {
        const size_t i = static_cast<size_t>(writer - 1);
        if (i >= children.size() || statuses[i] != -1) continue;
        kill(children[i], SIGKILL);
        waitpid(children[i], &statuses[i], 0);
        ++killed;
      }
    } else {
      // Some moves returned, then the kills fall anywhere in what follows.
      ReadReports(reports[0], std::uniform_int_distribution<int>(1, 6)(random_), result);
      Pause(0, 60);
    }
    for (size_t i = 0; i < children.size(); ++i) {
      if (statuses[i] == -1) {
        kill(children[i], SIGKILL);
        waitpid(children[i], &statuses[i], 0);
        Pause(0, 5);
      }
    }
    ReadReports(reports[0], -1, result);
    close(reports[0]);
    for (size_t i = 0; i < children.size(); ++i) {
      const int status = statuses[i];
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), kExitLearnedNeedsRepair) << "writer " << i + 1 << " ended on its own";
        if (WEXITSTATUS(status) == kExitLearnedNeedsRepair) result.some_writer_learned_needs_repair = true;
      }
    }
    return result;
  }

  // Opens what the round left: needs repair, or balanced books with every returned move.
  void CheckRound(const RoundResult& round) {
    bool needs_repair = false;
    {
      LedgerConnection reopened(path_, rtl::PosixFileSystem(), false);
      needs_repair = reopened.NeedsRepair();
      if (!needs_repair) {
        EXPECT_FALSE(round.some_writer_learned_needs_repair)
            << "a writer was refused, yet the file opens clean";
        const LedgerState state = reopened.ReadAndCheck();
        for (int32_t writer = 1; writer <= kWriters; ++writer) {
          const auto found = state.moves_of_writer.find(writer);
          const int32_t moves = found == state.moves_of_writer.end() ? 0 : found->second;
          const auto reported = round.reported.find(writer);
          const int32_t returned = reported == round.reported.end() ? committed_[writer] : reported->second;
          // The move being committed at the kill may have made it before its report did.
          EXPECT_TRUE(moves == returned || moves == returned + 1)
              << "writer " << writer << ": " << moves << " moves, " << returned << " returned";
          committed_[writer] = moves;
        }
      }
    }
    if (needs_repair) {
      // A commit was cut short and the file says so. Go on from the copy taken before the round.
      ++repair_rounds_;
      std::filesystem::copy_file(backup_, path_, std::filesystem::copy_options::overwrite_existing);
    } else {
      ++clean_rounds_;
    }
  }

  void Pause(int min_ms, int max_ms) {
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(min_ms * 1000, max_ms * 1000)(random_)));
  }

  // Reads report lines until count of them arrived (all when count is -1) or the pipe ended.
  static void ReadReports(int fd, int count, RoundResult& result) {
    for (; count != 0 && ReadOneReport(fd, result) != 0; count = count > 0 ? count - 1 : count) {
    }
  }

  // Reads one report line; returns its writer, or 0 once the pipe ended.
  static int32_t ReadOneReport(int fd, RoundResult& result) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1) {
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      int writer = 0;
      int seq = 0;
      if (std::sscanf(line.c_str(), "%d %d", &writer, &seq) == 2 && writer > 0) {
        result.reported[writer] = seq;
        return writer;
      }
      line.clear();
    }
    return 0;
  }

  void PrintSummary(const char* what) {
    std::printf("%s: %d rounds clean, %d needing repair; moves per writer:", what, clean_rounds_,
                repair_rounds_);
    for (const auto& [writer, moves] : committed_) std::printf(" %d", moves);
    std::printf("\n");
  }

  TempFolder folder_;
  std::string path_ = folder_.File("ledger.qvx");
  std::string backup_ = folder_.File("ledger.before");
  std::map<int32_t, int32_t> committed_;
  std::mt19937 random_{20261213};
  int clean_rounds_ = 0;
  int repair_rounds_ = 0;
};

TEST_F(LedgerCrashTest, WritersKilledAtRandomLeaveBalancedBooksWithEveryReturnedMoveOrAFileThatNeedsRepair) {
  const int rounds = Rounds(5);
  // Where a kill lands depends on how busy the machine is: on a loaded one every planned round
  // may end inside a commit. A few more rounds, up to a bound, make sure a clean file is checked
  // too.
  for (int round = 0; (round < rounds || (clean_rounds_ == 0 && round < 4 * rounds)) && !HasFailure();
       ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CheckRound(RunRound(KillPoint{}, RoundEnd::kAtRandom));
  }
  // Still none: the writers are killed between moves, which leaves a file that must open clean.
  if (clean_rounds_ == 0 && !HasFailure()) CheckRound(RunRound(KillPoint{}, RoundEnd::kBetweenMoves));
  EXPECT_GT(clean_rounds_, 0);
  PrintSummary("killed at random");
}

TEST_F(LedgerCrashTest, WriterKilledAtAChosenWriteOfItsMoveLeavesBalancedBooksOrAFileThatNeedsRepair) {
  const int rounds = Rounds(6);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    // A move writes a dozen or so times: map pages as it takes new pages, then the commit's
    // header, pages and syncs. Some kill points fall after the move, in the next one.
    const KillPoint kill_point{std::uniform_int_distribution<int32_t>(0, 2)(random_),
                               std::uniform_int_distribution<int64_t>(1, 24)(random_),
                               std::uniform_int_distribution<int64_t>(0, 1)(random_) * 77};
    SCOPED_TRACE("round " + std::to_string(round) + ": move " + std::to_string(kill_point.move) + ", call " +
                 std::to_string(kill_point.nth) + ", torn " + std::to_string(kill_point.torn_bytes));
    CheckRound(RunRound(kill_point, RoundEnd::kAfterVictim));
  }
  EXPECT_GT(clean_rounds_ + repair_rounds_, 0);
  PrintSummary("killed at chosen writes");
}

}  // namespace
}  // namespace qvx
