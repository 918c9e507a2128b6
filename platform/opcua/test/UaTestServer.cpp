/*
 * Runs the node OPC UA test server as a child process and waits until it prints READY. The child
 * receives the port, the mode and a temporary answer file. Queries go to the child's standard
 * input as numbered lines, and answers are read back from the answer file by matching that number.
 * freeze and stop act on the child through signals. stop also reaps it and closes the input pipe,
 * and the destructor stops it abruptly and removes the answer file.
 */
#include "UaTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace opcuatest {

UaTestServer::UaTestServer(std::string mode) : m_port(freePort()), m_mode(std::move(mode)) {
  // mkstemp fills in the XXXXXX in place and creates the file, so the name is unique before the
  // child is told to write there. Only the path is kept.
  char path[] = "/tmp/uaserver-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot create the answer file");
  ::close(fd);
  m_answerFile = path;
  start();
}

UaTestServer::~UaTestServer() {
  stop(true);
  ::unlink(m_answerFile.c_str());
}

int UaTestServer::sessionCount() {
  const std::string question = std::to_string(++m_question);
  // Each query carries a fresh sequence number, so a stale answer left in the file by an earlier
  // query is never taken for this one.
  const std::string line = "sessions " + question + "\n";
  // If there is no input pipe or the write is short, the server cannot be asked, so -1 is returned
  // at once.
  if (m_stdin < 0 || ::write(m_stdin, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(m_answerFile);
    std::string seq;
    int count = -1;
    // The file is reread every 20 ms for up to 5 s. A missing, partial or older answer fails the
    // match and the loop keeps waiting.
    if (in >> seq >> count && seq == question) return count;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void UaTestServer::start() {
  ::signal(SIGPIPE, SIG_IGN);  // a server that died must not end the test with its stdin
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string script = std::string(UA_TEST_SERVER_DIR) + "/server.js";
  const std::string port = std::to_string(m_port);
  m_pid = ::fork();
  // In the child the pipe ends become stdin and stdout before exec. _exit(127) runs only if node
  // cannot be started, and the parent then never sees READY.
  if (m_pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execlp("node", "node", script.c_str(), port.c_str(), m_mode.c_str(), m_answerFile.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  m_stdin = in[1];
  // Wait for "READY" on its standard output.
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Output accumulates across reads because READY may arrive split over several reads. A timeout,
  // a poll failure or end of stream ends the wait early.
  while (seen.find("READY") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const auto n = ::read(out[0], buf, sizeof(buf));
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);  // node writes nothing more that we need
  if (seen.find("READY") == std::string::npos) {
    // The child is killed and reaped before the exception, so no stray process remains when start
    // fails.
    stop(true);
    throw std::runtime_error("test OPC UA server did not start (run npm ci in " + std::string(UA_TEST_SERVER_DIR) +
                             "): " + seen);
  }
}

void UaTestServer::freeze(bool frozen) {
  // Sends a signal only while a child process exists.
  if (m_pid > 0) ::kill(m_pid, frozen ? SIGSTOP : SIGCONT);
}

void UaTestServer::stop(bool abrupt) {
  // Returns early when no child runs, so calling stop again, or destroying after a stop, sends no
  // signals.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGCONT);  // a frozen server must be able to end
  ::kill(m_pid, abrupt ? SIGKILL : SIGTERM);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls without blocking for up to 10 s. If the child still has not exited, a SIGKILL and a
  // blocking waitpid make sure it is reaped.
  while (::waitpid(m_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_pid = -1;
  if (m_stdin >= 0) ::close(m_stdin);
  m_stdin = -1;
}

}  // namespace opcuatest
