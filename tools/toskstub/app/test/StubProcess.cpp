/*
 * Runs the program as a forked child with its standard output and error redirected into files in
 * its folder, and lets tests poll that child. waitExit reaps it with WNOHANG, waitCatching reads
 * its caught-signal mask from /proc, and waitOutput rereads its output file. Every wait goes
 * through waitFor, which polls every 10 ms until a deadline. Once reaped, the status is kept in
 * m_status, which later waits and the destructor consult.
 */
#include "StubProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace toskstubtest {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// done is checked before the deadline, so a zero timeout still checks once.
template <class Done>
bool waitFor(std::chrono::milliseconds timeout, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

StubProcess::StubProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                         const std::map<std::string, std::string>& environment)
    : m_outPath(folder + "/stdout.txt"), m_errPath(folder + "/stderr.txt") {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The child sets up redirection, working folder and environment, then execs. Only the parent
  // returns from the constructor.
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    // The files are opened before chdir, so a relative folder still names the right paths.
    const int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(folder.c_str())) {
      // A test sees a failed set-up as exit status 126 and a failed exec as 127.
      _exit(126);
    }
    for (const auto& [name, value] : environment) {
      // A value of "-" removes the variable instead of setting it.
      if (value == "-") {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    // execv does not search PATH, so program must be a path to the executable.
    execv(raw[0], raw.data());
    _exit(127);
  }
}

StubProcess::~StubProcess() {
  // Only a child not yet reaped is killed and waited for, so none is left as a zombie.
  if (!m_status) {
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
}

// Wrapping the macro lets the header's inline endedBySignal use it without including <sys/wait.h>.
bool StubProcess::WIFEXITED_(int status) { return WIFEXITED(status); }

void StubProcess::signal(int number) const { kill(m_pid, number); }

std::optional<int> StubProcess::waitExit(std::chrono::milliseconds timeout) {
  waitFor(timeout, [&] {
    if (m_status) return true;
    int status = 0;
    // Once reaped, the pid can no longer be waited for, so the status is stored and reused from
    // then on.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
    return m_status.has_value();
  });
  // A child ended by a signal yields nothing here; endedBySignal tells that case apart.
  if (!m_status || !WIFEXITED(*m_status)) return std::nullopt;
  return WEXITSTATUS(*m_status);
}

bool StubProcess::waitCatching(int number, std::chrono::milliseconds timeout) const {
  // SigCgt is a hexadecimal mask with bit n-1 set for signal n. For example, SIGTERM (15) is bit
  // 14, 0x4000.
  const unsigned long long bit = 1ull << (number - 1);
  return waitFor(timeout, [&] {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      // 7 skips "SigCgt:". stoull skips the leading whitespace before parsing in base 16.
      if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    }
    return false;
  });
}

bool StubProcess::waitOutput(const std::string& text, std::chrono::milliseconds timeout) const {
  return waitFor(timeout, [&] { return out().find(text) != std::string::npos; });
}

std::string StubProcess::out() const { return readAll(m_outPath); }
std::string StubProcess::err() const { return readAll(m_errPath); }

// Removes whatever an earlier run left under the same name, so each test starts with an empty
// folder.
std::string freshFolder(const std::string& name) {
  const std::string path = ::testing::TempDir() + "toskstub_" + std::to_string(getpid()) + "_" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

void writeFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

}  // namespace toskstubtest
