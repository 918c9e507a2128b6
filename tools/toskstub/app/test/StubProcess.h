// The toskstub program run as a child process, its standard output and error going to
// files of its own folder. Every wait is bounded; a child still running at destruction is
// killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace toskstubtest {

class StubProcess {
 public:
  // Runs `program` with `args` in `folder`, with `environment` set on top of this process's
  // (a value "-" unsets the variable).
  StubProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
              const std::map<std::string, std::string>& environment);
  ~StubProcess();
  StubProcess(const StubProcess&) = delete;
  StubProcess& operator=(const StubProcess&) = delete;

  void signal(int number) const;
  // The exit status once the child has exited normally within `timeout`; nothing otherwise
  // (still running, or ended by a signal: see endedBySignal).
  std::optional<int> waitExit(std::chrono::milliseconds timeout);
  bool endedBySignal() const { return m_status && !WIFEXITED_(*m_status); }
  // Whether the child has installed a handler for `number` (it catches it), within `timeout`.
  bool waitCatching(int number, std::chrono::milliseconds timeout) const;
  // Whether standard output holds `text` within `timeout`.
  bool waitOutput(const std::string& text, std::chrono::milliseconds timeout) const;

  std::string out() const;
  std::string err() const;

 private:
  static bool WIFEXITED_(int status);
  pid_t m_pid = -1;
  std::string m_outPath;
  std::string m_errPath;
  std::optional<int> m_status;
};

// A new empty folder under the test's temporary directory.
std::string freshFolder(const std::string& name);
void writeFile(const std::string& path, const std::string& content);

}  // namespace toskstubtest
