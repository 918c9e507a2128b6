// A child program driven line by line over its standard input and output, with bounded waits.
#pragma once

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

namespace zpbtest {

class PeerProcess {
 public:
  // Two pipes carry the child's stdin and stdout, which the child replaces with dup2. argv[0] must
  // be a path, since execv does not search PATH. If execv fails the child exits with 127, and the
  // parent sees this as the peer ending at its first read.
  explicit PeerProcess(const std::vector<std::string>& argv) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      close(toChild[0]);
      close(toChild[1]);
      close(fromChild[0]);
      close(fromChild[1]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    // The parent closes the child's ends. End of file then reaches the peer when m_in closes, and
    // reaches readLine when the peer exits.
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
  }

  ~PeerProcess() {
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
    // The peer ends when its input closes; it is killed when it does not within 5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 10 ms for up to 5 s. A nonzero waitpid result, reaped or error, ends the loop.
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  void send(const std::string& line) {
    const std::string text = line + "\n";
    // A short or failed write throws; a partial line is not retried.
    if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("peer input closed");
    }
  }

  // The next line the peer writes; raises when none comes within `timeout`.
  std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Whole lines already buffered are returned before reading again, so one read holding
      // several lines serves several calls.
      const auto newline = m_buffer.find('\n');
      if (newline != std::string::npos) {
        std::string line = m_buffer.substr(0, newline);
        m_buffer.erase(0, newline + 1);
        return line;
      }
      // The remaining time is recomputed each turn, so repeated partial reads cannot stretch the
      // total wait past the deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("peer did not answer in time");
      pollfd pfd{m_out, POLLIN, 0};
      // A timed-out or interrupted poll loops back to the deadline check, which raises once time
      // is up.
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(m_out, chunk, sizeof chunk);
      // End of file or a read error raises, and any partial line still buffered is dropped.
      if (n <= 0) throw std::runtime_error("peer ended");
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  // Sends a command and answers the peer's reply line.
  std::string call(const std::string& line) {
    // Expects one reply line per command. Extra lines stay buffered for the next readLine.
    send(line);
    return readLine();
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
};

}  // namespace zpbtest
