/*
 * Starts the ZPB_RR_PEER program as a child process with the port as its only argument, with pipes
 * on its stdin and stdout. The constructor blocks until the child prints "READY" as its first
 * line, allowing up to 20 s. The stdin pipe stays open while the object lives. The destructor
 * closes it and waits up to 10 s for the child to exit, then falls back to kill(), which sends
 * SIGKILL, reaps the child and closes the pipe. m_pid and m_stdin become -1 once released, so
 * kill() and the destructor never act on them twice.
 */
#include "Peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace rrtest {

namespace {

// Reads the peer's first line within the time limit.
std::string readLine(int fd, std::chrono::milliseconds limit) {
  // Reads one byte at a time so nothing past the newline is consumed. On time-out, end of file or
  // a read error it returns whatever was read so far, and the caller's "READY" comparison then
  // fails.
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return line;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

Peer::Peer(int port) : m_port(port) {
  int in[2];
  int out[2];
  // O_CLOEXEC keeps these ends out of other spawned programs. dup2 clears the flag on the copies,
  // so only the child's stdin and stdout survive exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string portText = std::to_string(port);
  // argv[0] is the program path and argv[1] the port as text.
  char* argv[] = {const_cast<char*>(ZPB_RR_PEER), const_cast<char*>(portText.c_str()), nullptr};
  const int rc = ::posix_spawn(&m_pid, ZPB_RR_PEER, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent drops the child's ends. Closing out[1] here is what lets read() see end of file if
  // the child exits before "READY".
  m_stdin = in[1];
  if (rc != 0) {
    ::close(out[0]);
    ::close(m_stdin);
    throw std::runtime_error("cannot start " + std::string(ZPB_RR_PEER));
  }
  const std::string line = readLine(out[0], std::chrono::seconds(20));
  ::close(out[0]);
  if (line != "READY") {
    // The destructor does not run after a throwing constructor, so kill() reaps the child and
    // closes the stdin pipe first.
    kill();
    throw std::runtime_error("peer did not start on port " + portText);
  }
}

Peer::~Peer() {
  if (m_pid > 0) {
    ::close(m_stdin);  // the peer ends when its input closes
    m_stdin = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 10 ms without blocking, so a hung child cannot stall the destructor beyond 10 s.
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill();
        return;
      }
      ::usleep(10000);
    }
    m_pid = -1;
  }
}

void Peer::kill() {
  // Does nothing for a process already reaped (m_pid is -1), but still closes stdin if it is open.
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  if (m_stdin >= 0) {
    ::close(m_stdin);
    m_stdin = -1;
  }
}

}  // namespace rrtest
