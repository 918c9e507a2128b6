// The stub publisher: reads its options and configuration, loads the middlewares, starts one
// publishing thread per enabled data set and runs until SIGINT or SIGTERM.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <log4cplus/logger.h>

#include "Config.h"
#include "DataSetPublisher.h"

namespace toskstub {

class Application {
 public:
  explicit Application(Config& config);
  // Stops and joins every publishing thread still running.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Options, configuration file, logging, middlewares, signal handlers. Answers the exit
  // status when the program ends here (help: 0; an option not accepted: 1, its text on
  // standard error). Other failures are raised.
  std::optional<int> Init(int argc, char** argv);

  // Starts the data sets, waits for a termination signal, stops and joins the threads.
  // Answers 0, or 1 when a data set could not be set up (the ones started are stopped and
  // joined, without waiting for a signal). Failures outside the set-up are raised.
  int Run();

 private:
  template <class T>
  void StartDataSet(const std::string& name, typename DataSetPublisher<T>::Formatter formatter);
  void StopAll();

  Config& m_config;
  log4cplus::Logger m_logger;
  std::vector<std::unique_ptr<DataSetPublisherBase>> m_publishers;
  std::vector<std::future<bool>> m_futures;
};

}  // namespace toskstub
