// toskstub: replays simulated telescope altitude/azimuth and dome temperature samples onto
// the middleware until SIGINT or SIGTERM.
#include <boost/exception/diagnostic_information.hpp>
#include <exception>

#include <log4cplus/loggingmacros.h>

#include "Application.h"
#include "Config.h"
#include "Logger.h"

int main(int argc, char** argv) {
  try {
    toskstub::Config config;
    toskstub::Application application(config);
    if (const auto status = application.Init(argc, argv)) return *status;
    return application.Run();
  } catch (const std::exception& e) {
    LOG4CPLUS_ERROR(toskstub::GetLogger(), e.what());
  } catch (...) {
    LOG4CPLUS_ERROR(toskstub::GetLogger(), boost::current_exception_diagnostic_information());
  }
  return 1;
}
