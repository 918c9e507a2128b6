// A child process with a line-oriented channel on its stdin and stdout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace brix {
namespace test {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts argv[0] (a path) with argv; its stderr goes to stderrFile. Throws std::system_error.
  ChildProcess(const std::vector<std::string>& argv, const std::string& stderrFile);
  // Kills the child if it still runs and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes one line (a newline is added). Returns false when the child no longer reads.
  bool writeLine(const std::string& line);
  // The next line the child wrote, or nothing when the deadline passes or its stdout closed.
  std::optional<std::string> readLine(Clock::time_point deadline);
  // Ends the child's stdin (it sees end of file).
  void closeInput();
  // Waits until the deadline for the child to end; its wait status, or nothing if it still runs.
  std::optional<int> waitExit(Clock::time_point deadline);
  // SIGKILL and reap; the wait status.
  int kill();
  bool running() const { return !status_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;   // our end of the child's stdin
  int output_ = -1;  // our end of the child's stdout
  std::string buffer_;
  bool outputClosed_ = false;
  std::optional<int> status_;
};

}  // namespace test
}  // namespace brix
