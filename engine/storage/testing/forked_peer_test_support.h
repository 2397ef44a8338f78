#pragma once
// A child process that answers commands, one line each way, so that a test can play a second
// process sharing a database file. The child builds its own objects after the fork (make runs
// in the child) and never returns into the test framework: it leaves with _exit.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "engine/core/qvx_exception.h"

namespace qvx::testing {

class ForkedPeer {
 public:
  using Handler = std::function<std::string(const std::string& command)>;

  // make builds the command handler inside the child. A command that raises an engine error
  // answers "error <native code>".
  explicit ForkedPeer(const std::function<Handler()>& make) {
    // A child that has died makes a write to it fail with EPIPE (an empty answer the test
    // reports) instead of killing the test program.
    signal(SIGPIPE, SIG_IGN);
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      _exit(Serve(make, to_child[0], from_child[1]));
    }
    close(to_child[0]);
    close(from_child[1]);
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    // The child's objects, its open of the database among them, are built before the test goes
    // on: a test's own open racing the child's would find the file locked, and the tests' fake
    // clock lets every lock retry pass at once.
    if (ReadLine(from_child_) != kReady) ADD_FAILURE() << "the peer did not start";
  }
  ~ForkedPeer() {
    if (to_child_ >= 0) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ForkedPeer(const ForkedPeer&) = delete;
  ForkedPeer& operator=(const ForkedPeer&) = delete;

  // Sends the command and waits for the answer ("" when the child is gone).
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(to_child_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return ReadLine(from_child_);
  }

  // Sends the command without waiting for an answer (for a command that runs until killed).
  void Send(const std::string& command) {
    const std::string line = command + "\n";
    if (write(to_child_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      ADD_FAILURE() << "the peer is gone";
  }

  // A crash: the kernel closes the child's files and drops its locks.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static constexpr const char* kReady = "peer ready";

  static std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }

  static int Serve(const std::function<Handler()>& make, int in, int out) {
    try {
      Handler handler = make();
      const std::string ready = std::string(kReady) + "\n";
      if (write(out, ready.data(), ready.size()) != static_cast<ssize_t>(ready.size())) return 2;
      for (;;) {
        const std::string command = ReadLine(in);
        if (command.empty()) return 0;
        std::string answer;
        try {
          answer = handler(command);
        } catch (const EQVXException& error) {
          answer = "error " + std::to_string(error.NativeError());
        }
        answer += "\n";
        if (write(out, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return 2;
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "peer failed: %s\n", error.what());
      return 3;
    }
  }

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

}  // namespace qvx::testing
