// The logging set-up of pek::Config, from its construction on.
#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/loglevel.h>

#include <boost/filesystem.hpp>

#include "pek/Config.h"
#include "pek/Helper.h"
#include "pek/Logger.h"
#include "setra/QapConfigDocument.h"

namespace pek {
namespace {

// Replaces whatever appenders the root logger had with one console appender named "console", so
// repeated calls never stack duplicate outputs.
void UseConsole(log4cplus::Logger root) {
  root.removeAllAppenders();
  log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(false, true));  // flushed line by line
  console->setName("console");
  console->setLayout(std::make_unique<log4cplus::PatternLayout>("%D{%Y-%m-%d %H:%M:%S.%q} %-5p [%c] %m%n"));
  root.addAppender(console);
}

}  // namespace

// Errors must be seen even before the program configures its logging.
Config::Config() {
  auto root = log4cplus::Logger::getRoot();
  // Installs the console only when nothing has configured the root logger yet, so an earlier
  // set-up is left intact.
  if (root.getAllAppenders().empty()) {
    UseConsole(root);
    root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
  }
  PEK_TRACE(GetLogger());
}

void Config::ConfigureLogging(const std::string& propertiesFile) {
  PEK_TRACE(GetLogger());
  // An empty argument falls back to the cfg/log_properties parameter, which must be registered or
  // GetParam throws.
  const std::string name = propertiesFile.empty() ? GetParam<std::string>("cfg/log_properties") : propertiesFile;
  const std::string path = Helper::FindFile(name);
  boost::system::error_code ec;
  auto root = log4cplus::Logger::getRoot();
  // An empty name, or a path that is missing or not a regular file, falls back to the console
  // instead of failing.
  if (!name.empty() && boost::filesystem::is_regular_file(path, ec)) {
    root.removeAllAppenders();
    log4cplus::PropertyConfigurator::doConfigure(path);
  } else {
    UseConsole(root);
  }
  // Applied after the properties file, so cfg/log_level overrides the file's root level, as the
  // TRACE-over-ERROR test shows.
  const std::string level = GetParam<std::string>("cfg/log_level");
  const log4cplus::LogLevel parsed = log4cplus::getLogLevelManager().fromString(level);
  // An unrecognised level string parses as NOT_SET and is only warned about.
  if (parsed == log4cplus::NOT_SET_LOG_LEVEL) {
    LOG4CPLUS_WARN(GetLogger(), "Unknown log level " << level << ", the level stays as it was");
  } else {
    root.setLogLevel(parsed);
  }
}

}  // namespace pek
