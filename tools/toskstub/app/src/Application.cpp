/*
 * Reads the command line and configuration, loads the middlewares and installs the signal handlers
 * in Init, then in Run starts one DataSetPublisher per enabled data set on its own thread and
 * stops them on SIGINT or SIGTERM. Init must come before Run, because WaitForTerminationSignal
 * waits on the semaphore that InstallTerminationHandler sets up. Each started data set adds its
 * publisher to m_publishers and then its future to m_futures. StopAll sets every stop flag before
 * it waits on any future, so the threads wind down side by side.
 */
#include "Application.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <boost/program_options.hpp>

#include "DataReader.h"
#include "Logger.h"
#include "TerminationSignal.h"
#include "brix/connectivity/DdsProfile.h"
#include "brix/connectivity/Middlewares.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/qos/QoS.h"
#include "toskstubif/toskstubif.h"

namespace toskstub {
namespace {

namespace po = boost::program_options;

// Printed piece by piece without separators, before the option list.
const char* const kHelp[] = {
    "\nThis application simulates parameters(e.q. Telescope Elevation Angle) and publishes them for example via "
    "dds.\n",
    "The simulation data can be read from a simple txt file. All additional configurations should be read from the "
    "configuration file. ",
    "To add another structure to the simulation, add a publisher in Application::Run() and if the simulated data is "
    "provided in  a file then the ReadData method ",
    "in the DataReader class must be overloaded for this type. Additional configuration for the new structure can be "
    "also added in Config class.\n",
};

po::options_description Options() {
  po::options_description options("Options");
  options.add_options()("help,h", "Print help messages")(
      "log-level,l", po::value<std::string>(), "Log level: ERROR, WARN, INFO, DEBUG, TRACE")(
      "config,c", po::value<std::string>(), "Configuration filename");
  return options;
}

}  // namespace

Application::Application(Config& config)
    : m_config(config), m_logger(log4cplus::Logger::getInstance(GetLogger().getName() + ".Application")) {}

// The threads call back into their DataSetPublisher through `this`, so they are joined here before
// the publishers are destroyed.
Application::~Application() {
  StopAll();
  for (auto& publisher : m_publishers) publisher.reset();
}

std::optional<int> Application::Init(int argc, char** argv) {
  const po::options_description options = Options();
  po::variables_map values;
  try {
    // An unknown option or a missing option value lands in the catch and ends the program with
    // status 1.
    po::store(po::parse_command_line(argc, argv, options), values);
    po::notify(values);
  } catch (const po::error& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  if (values.count("help")) {
    for (const char* text : kHelp) std::cout << text;
    std::cout << options << "\n";
    return 0;
  }
  // The filename parameter defaults to empty, so without -c no file is loaded and the registered
  // defaults stay in force.
  if (values.count("config")) m_config.SetParam<std::string>("cfg/filename", values["config"].as<std::string>());
  const std::string filename = m_config.GetParam<std::string>("cfg/filename");
  if (!filename.empty()) {
    m_config.LoadConfig(filename);
    m_config.ApplyCmdLineOptions();
    m_config.ConfigureLogging("");
  }
  // Set after the file is loaded, so -l overrides the file's log level; logging is configured
  // again to pick it up.
  if (values.count("log-level")) {
    m_config.SetParam<std::string>("cfg/log_level", values["log-level"].as<std::string>());
    m_config.ConfigureLogging("");
  }
  LOG4CPLUS_DEBUG(m_logger, "Options loaded");
  brix::connectivity::LoadMiddlewaresWithDdsProfile(m_config.GetParam<std::string>("cfg/path_to_dds_profile"),
                                                    "Default_Participant");
  InstallTerminationHandler();
  return std::nullopt;
}

template <class T>
void Application::StartDataSet(const std::string& name, typename DataSetPublisher<T>::Formatter formatter) {
  // The name builds the keys, e.g. "dome_temperature" reads "cfg/dome_temperature_enabled",
  // "_file" and "_uri"; a disabled set adds nothing to either vector.
  if (!m_config.GetParam<bool>("cfg/" + name + "_enabled")) return;
  const auto deadlineMs = m_config.GetParam<unsigned int>("cfg/publisher_deadline_ms");
  const auto latencyMs = m_config.GetParam<unsigned int>("cfg/publisher_latency_ms");
  const auto file = m_config.GetParam<std::string>("cfg/" + name + "_file");
  const auto uriText = m_config.GetParam<std::string>("cfg/" + name + "_uri");
  m_config.GetParam<int>("cfg/dds_domain");  // read for its check only
  const orv::dax::Uri uri(uriText);

  // The middlewares loaded by Init serve their schemes; any other is loaded by its name.
  auto& factory = orv::dax::loadDaxForUri(uriText);
  std::unique_ptr<orv::dax::ps::Publisher<T>> publisher;
  // A dds URI takes its properties from the profile with default QoS; any other middleware gets a
  // Deadline QoS fixed at 1000 ms, whatever the configuration says.
  if (orv::dax::QapFactory::middlewareName(uri) == "dds") {
    const auto properties = brix::connectivity::DdsPublisherPropertiesBasedOnProfile(
        m_config.GetParam<std::string>("cfg/path_to_dds_profile"), "Default_");
    publisher = factory.getPublisher<T>(uri, orv::dax::ps::qos::QoS::DEFAULT, properties);
  } else {
    // The Latency QoS takes the deadline setting; the publish timeout is the latency setting.
    const orv::dax::Dax::PsQoSList qos = {
        std::make_shared<orv::dax::ps::qos::Latency>(std::chrono::milliseconds(deadlineMs)),
        std::make_shared<orv::dax::ps::qos::Deadline>(std::chrono::milliseconds(1000))};
    publisher = factory.getPublisher<T>(uri, qos);
  }
  if (!publisher) throw std::runtime_error(kNullPublisher);
  // The publisher's entity serves as the prototype that DataReader clones once per sample line.
  std::shared_ptr<T> prototype = publisher->createDataEntity();
  auto samples = DataReader::ReadData<T>(file, prototype);
  auto dataSet = std::make_unique<DataSetPublisher<T>>(std::move(publisher), std::move(samples),
                                                       std::chrono::milliseconds(latencyMs), uriText,
                                                       std::move(formatter));
  // Taken before the move: moving the unique_ptr keeps the object's address, so the reference
  // stays valid inside m_publishers.
  DataSetPublisher<T>& started = *dataSet;
  m_publishers.push_back(std::move(dataSet));
  // Repeating mode, so the ping-pong walk runs until the stop flag is set.
  m_futures.push_back(started.PublishAsync(true));
}

int Application::Run() {
  try {
    // If the first set throws, the second is never started; StopAll then joins whatever was
    // started.
    StartDataSet<toskstubif::AltAz>("telescope_elevation_angle", FormatAltAz);
    StartDataSet<toskstubif::DomeTemperature>("dome_temperature", FormatDomeTemperature);
  } catch (const std::exception& e) {
    LOG4CPLUS_ERROR(m_logger, e.what());
    StopAll();
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  WaitForTerminationSignal();
  StopAll();
  LOG4CPLUS_INFO(m_logger, "All threads for publishing joined");
  return 0;
}

// The futures are cleared, so when the destructor runs StopAll after Run it has nothing left to
// wait on; the publishers themselves stay alive until destruction.
void Application::StopAll() {
  for (auto& publisher : m_publishers) publisher->Stop();
  for (auto& future : m_futures) {
    if (future.valid()) future.wait();
  }
  m_futures.clear();
}

}  // namespace toskstub
