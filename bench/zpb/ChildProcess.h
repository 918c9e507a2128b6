// A child program talked to line by line over its standard input and output; every wait
// is bounded. The child may be killed and waited for at any time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zpbbench {

// This program's own file.
inline std::string selfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("cannot find own executable");
  return std::string(path, static_cast<size_t>(n));
}

// The command line run on the CPUs of `cpus` (a taskset list such as "2,3"); unchanged when empty.
inline std::vector<std::string> pinned(std::vector<std::string> argv, const std::string& cpus) {
  if (!cpus.empty()) argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", cpus});
  return argv;
}

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
      // dup2 clears close-on-exec on the copies only.
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
  }

  ~ChildProcess() {
    closeInput();
    if (m_out >= 0) close(m_out);
    wait(std::chrono::seconds(5));
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return m_pid; }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    if (m_in < 0 || write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("child input closed");
    }
  }

  // The child's next line; raises when none comes within `timeout` or the child ended.
  std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto newline = m_buffer.find('\n');
      if (newline != std::string::npos) {
        std::string line = m_buffer.substr(0, newline);
        m_buffer.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("child did not answer in time");
      pollfd pfd{m_out, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(m_out, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("child ended");
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  std::string call(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    send(line);
    return readLine(timeout);
  }

  // End of input asks the child to finish.
  void closeInput() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
  }

  void kill(int signal = SIGKILL) {
    if (!m_reaped) ::kill(m_pid, signal);
  }

  // Exit status (or 128 + signal); the child is killed when it does not end within `timeout`.
  int wait(std::chrono::milliseconds timeout) {
    if (m_reaped) return m_status;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) break;
      if (r < 0) {
        status = 0;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_reaped = true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  bool m_reaped = false;
  int m_status = 0;
  std::string m_buffer;
};

}  // namespace zpbbench
