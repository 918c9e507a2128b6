// A serving peer in another process.
#pragma once

#include <string>
#include <sys/types.h>

namespace rrtest {

// Runs the peer program on a port; the process ends when this object goes (or kill()).
class Peer {
 public:
  explicit Peer(int port);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Ends the process at once (SIGKILL) and reaps it.
  void kill();
  int port() const { return m_port; }

 private:
  int m_port;
  pid_t m_pid = -1;
  int m_stdin = -1;
};

}  // namespace rrtest
