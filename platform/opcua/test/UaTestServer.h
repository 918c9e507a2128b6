// Runs the node-opcua test server (uaserver/server.js) on a free loopback port.
#pragma once

#include <cstdint>
#include <string>
#include "brix/testing/Ports.h"

namespace opcuatest {

class UaTestServer {
 public:
  // Starts at once; throws when the server does not come up in time. `mode` is one of
  // server.js's modes ("normal", "secureOnly", "noAnonymous").
  explicit UaTestServer(std::string mode = "normal");
  ~UaTestServer();
  UaTestServer(const UaTestServer&) = delete;
  UaTestServer& operator=(const UaTestServer&) = delete;

  void start();
  // Graceful: the server closes its sessions. Abrupt: SIGKILL, connections just drop.
  void stop(bool abrupt = false);
  // Stops (SIGSTOP) and resumes (SIGCONT) the server: its sockets stay open but silent.
  void freeze(bool frozen);
  std::string endpoint() const { return "opc.tcp://127.0.0.1:" + std::to_string(m_port) + "/"; }
  std::uint16_t port() const { return m_port; }
  // Sessions the server holds, activated or not; -1 when it does not answer in time.
  int sessionCount();

 private:
  std::uint16_t m_port;
  std::string m_mode;
  std::string m_answerFile;
  int m_question = 0;
  int m_pid = -1;
  int m_stdin = -1;
};

using brix::testing::freePort;

}  // namespace opcuatest
