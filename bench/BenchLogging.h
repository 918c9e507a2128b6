// Logging of a benchmark program: warnings and errors of the libraries go to standard error,
// so that a run shows what went wrong without slowing the measured paths.
#pragma once

#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <memory>

namespace benchlogging {

// Call once, after a log4cplus::Initializer was made in main.
inline void configure() {
  log4cplus::SharedAppenderPtr appender(new log4cplus::ConsoleAppender(true /* standard error */));
  appender->setLayout(std::make_unique<log4cplus::PatternLayout>("%-5p %c: %m%n"));
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  root.removeAllAppenders();
  root.addAppender(appender);
  root.setLogLevel(log4cplus::WARN_LOG_LEVEL);
}

}  // namespace benchlogging
