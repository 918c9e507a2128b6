// _pydaxcpp_loghost: test-only module that stands for a C++ program which configures log4cplus
// itself before it imports the Python modules. It imports nothing, so it can run first.
#include <memory>
#include <string>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

PYBIND11_MODULE(_pydaxcpp_loghost, m) {
  m.def(
      "configure",
      [] {
        log4cplus::SharedAppenderPtr out(new log4cplus::ConsoleAppender(false /* stdout */, true));
        out->setName(LOG4CPLUS_TEXT("host"));
        out->setLayout(std::make_unique<log4cplus::PatternLayout>(LOG4CPLUS_TEXT("host: %p %c - %m%n")));
        log4cplus::Logger::getRoot().addAppender(out);
      },
      "Give the root logger an appender \"host\" that writes \"host: <level> <logger> - <text>\" lines to stdout");
  m.def(
      "appenders",
      [] {
        std::vector<std::string> names;
        for (const auto& appender : log4cplus::Logger::getRoot().getAllAppenders())
          names.push_back(LOG4CPLUS_TSTRING_TO_STRING(appender->getName()));
        return names;
      },
      "The names of the root logger's appenders");
}
