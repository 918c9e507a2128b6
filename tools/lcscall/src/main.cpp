// lcscall: sends the SA command sequence to the controller's OPC UA server, or with "DA"
// reads the SA fast telemetry by data access. The server is $LCSCALL_SERVER
// ("host" or "host:port"), 127.0.0.1:4840 by default.
#include <cstdlib>
#include <iostream>

#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include "Run.h"

int main(int argc, char** argv) {
  using namespace brix::lcscall;
  // Standard output carries the results only; the middleware's warnings go to stderr.
  log4cplus::Initializer logging;
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  root.addAppender(log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender(true)));
  root.setLogLevel(log4cplus::WARN_LOG_LEVEL);
  return run(modeOf(argc, argv), std::getenv(kServerVariable), std::cout);
}
