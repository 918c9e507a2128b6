// Where nothing has configured log4cplus, the middleware's warnings and errors go to stderr.
#include <cstdio>
#include <memory>
#include <string>

#include <log4cplus/appender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>
#include <pybind11/pybind11.h>

#include "Registration.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

namespace {

// One write per record, so that a line stays whole beside the other lines on stderr (the
// queue's listener reports, Python's own output).
class StderrLines final : public log4cplus::Appender {
 public:
  StderrLines() { setName(LOG4CPLUS_TEXT("pydaxcpp")); }
  ~StderrLines() override { destructorImpl(); }
  StderrLines(const StderrLines&) = delete;
  StderrLines& operator=(const StderrLines&) = delete;

  void close() override { closed = true; }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    const std::string line = LOG4CPLUS_TSTRING_TO_STRING(formatEvent(event));
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

}  // namespace

// Checked at import, not when a library is loaded: a C++ host that configured log4cplus
// before it imports the module keeps its set-up, and a Python program, which cannot configure
// it, gets the records instead of log4cplus's "No appenders" notice.
void bindLogging(py::module_&) {
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  if (!root.getAllAppenders().empty()) return;
  log4cplus::SharedAppenderPtr lines(new StderrLines);
  lines->setThreshold(log4cplus::WARN_LOG_LEVEL);
  lines->setLayout(std::make_unique<log4cplus::PatternLayout>(LOG4CPLUS_TEXT("%p %c - %m%n")));
  root.addAppender(lines);
}

}  // namespace orv::dax::bindings::detail
