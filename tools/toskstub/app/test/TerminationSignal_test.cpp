// The termination handler under its own name, called directly and reached by a signal.
#include "TerminationSignal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;

// What `run` writes to standard output (file descriptor 1).
template <class Run>
std::string standardOutputOf(Run run) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);
  run();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  return text;
}

// Each way of catching ends one wait and writes one line.
TEST(TerminationSignal, SignalCatcherEndsTheWaitAndSaysWhichSignal) {
  toskstub::InstallTerminationHandler();
  struct Case {
    const char* what;
    void (*deliver)();
    const char* line;
  } cases[] = {
      {"called", [] { toskstub::signal_catcher(SIGTERM); }, "Termination signal caught (15)\n"},
      {"SIGINT", [] { raise(SIGINT); }, "Termination signal caught (2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(standardOutputOf(c.deliver), c.line);
    auto waited = std::async(std::launch::async, [] { toskstub::WaitForTerminationSignal(); });
    const bool ended = waited.wait_for(10s) == std::future_status::ready;
    if (!ended) toskstub::signal_catcher(SIGTERM);  // lets the waiting thread go
    EXPECT_TRUE(ended);
  }
}

}  // namespace
