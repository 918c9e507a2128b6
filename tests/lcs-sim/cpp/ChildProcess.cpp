/*
 * Runs a program as a child process whose stdin and stdout are the far ends of two Unix socket
 * pairs and whose stderr is a file. The constructor prepares everything, then forks and execs.
 * writeLine and readLine exchange newline-terminated text, and closeInput half-closes the child's
 * stdin. waitExit and kill reap the child and cache its wait status in status_, so later calls
 * return that status without waiting again.
 */
#include "lcs_sim/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace brix {
namespace test {

namespace {

// Throws with the current errno, so it must run before any call that could change errno.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Sockets rather than pipes: send() with MSG_NOSIGNAL cannot raise SIGPIPE in the test process.
void socketPair(int fds[2]) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fail("socketpair");
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stderrFile) {
  int in[2];
  int out[2];
  socketPair(in);
  // If the second pair fails, the first is closed here, since no destructor runs for an object
  // whose constructor threw.
  try {
    socketPair(out);
  } catch (...) {
    ::close(in[0]);
    ::close(in[1]);
    throw;
  }
  // The stderr file is truncated and created owner-only. Close-on-exec keeps the parent's
  // descriptor out of the exec, while the child gets its own copy through dup2.
  const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (err < 0) {
    const int saved = errno;
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    throw std::system_error(saved, std::generic_category(), "open " + stderrFile);
  }
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ == 0) {
    // The simulator must not outlive a test process that dies without cleaning up.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would come, so the child leaves at
    // once.
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(in[1], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    // Descriptors the test process opened without close-on-exec (its clients' sockets among
    // them) must not stay open in the child, or closing them in the test would not close them.
    if (::close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 4096; ++fd) ::close(fd);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Saved before the closes below, which may change errno.
  const int forkErrno = errno;
  ::close(in[1]);
  ::close(out[1]);
  ::close(err);
  // The parent keeps in[0] to write to the child's stdin and out[0] to read its stdout.
  input_ = in[0];
  output_ = out[0];
  if (pid_ < 0) {
    closeFd(input_);
    closeFd(output_);
    throw std::system_error(forkErrno, std::generic_category(), "fork");
  }
}

ChildProcess::~ChildProcess() {
  if (running()) kill();
  closeFd(input_);
  closeFd(output_);
}

bool ChildProcess::writeLine(const std::string& line) {
  if (input_ < 0) return false;
  const std::string data = line + "\n";
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a partial send is
    // continued from sent.
    const ssize_t n = ::send(input_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> ChildProcess::readLine(Clock::time_point deadline) {
  for (;;) {
    const auto newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    if (outputClosed_) return std::nullopt;
    // Rounded up so that a remainder below a millisecond still waits: 0.3 ms left gives a 1 ms
    // poll, not 0. Long waits are cut into polls of at most 60 s and checked again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{output_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("poll");
    if (ready == 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(output_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // End of file or error: lines already buffered are still returned, then nullopt.
    if (n <= 0) {
      outputClosed_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildProcess::closeInput() {
  // Half-closes the socket: the child reads end of file on stdin, while its stdout stays readable.
  if (input_ >= 0) ::shutdown(input_, SHUT_WR);
}

std::optional<int> ChildProcess::waitExit(Clock::time_point deadline) {
  while (!status_) {
    int status = 0;
    // WNOHANG returns 0 while the child runs, so the loop checks every 10 ms until the deadline; a
    // deadline already past gives one check.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      break;
    }
    if (r < 0 && errno != EINTR) fail("waitpid");
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

int ChildProcess::kill() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Blocks until the killed child is reaped, retrying when a signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
  return *status_;
}

}  // namespace test
}  // namespace brix
