// toskstub_listen: subscribes to the stub publisher's two data sets and prints every sample
// that arrives, one line each ("<seconds since start> AltAz alt=<v> az=<v>" or
// "<seconds> DomeTemperature temp=<v>"), until SIGINT or SIGTERM or --seconds have passed.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/ps/DataEvent.h"
#include "dax/ps/DataEventFilter.h"
#include "dax/ps/Subscriber.h"
#include "toskstubif/toskstubif.h"

namespace {

using Clock = std::chrono::steady_clock;

// Set only by the signal handler and polled by the main loop; sig_atomic_t is the type the C
// standard lets a handler write.
volatile sig_atomic_t g_stop = 0;

// Only raises the flag, so the loop ends normally and both subscribers are closed before exit.
void Stop(int) { g_stop = 1; }

template <class T>
std::unique_ptr<orv::dax::ps::Subscriber<T>> Subscribe(const std::string& uri) {
  // Loads the dax for this URI's scheme before asking the factory, so the two topics may use
  // different schemes.
  orv::dax::loadDaxForUri(uri);
  return orv::dax::QapFactory::getInstance().getSubscriber<T>(orv::dax::Uri(uri), {});
}

std::string Values(const toskstubif::AltAz& s) {
  return "AltAz alt=" + std::to_string(s.getAlt()) + " az=" + std::to_string(s.getAz());
}
std::string Values(const toskstubif::DomeTemperature& s) { return "DomeTemperature temp=" + std::to_string(s.getTemp()); }

// Prints what waits, waiting up to `wait` for the first sample.
template <class T>
void Print(orv::dax::ps::Subscriber<T>& sub, std::chrono::milliseconds wait, Clock::time_point start) {
  // Events without valid data are skipped. The stamp is the number of seconds since start, with
  // three decimals, for example 2.345.
  std::vector<std::shared_ptr<orv::dax::ps::DataEvent<T>>> events;
  sub.readDataEvents(orv::dax::ps::DataEventFilter<T>(), events, 0, wait);
  for (const auto& event : events) {
    if (!event->hasValidData()) continue;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f", std::chrono::duration<double>(Clock::now() - start).count());
    std::cout << stamp << " " << Values(*event->getData()) << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace po = boost::program_options;
  po::options_description options("Options");
  options.add_options()("help,h", "Print help messages")(
      "altaz-uri", po::value<std::string>()->default_value("dds.ps:///PAXOR_QVS_CUR_OBS_ALTAZ"), "AltAz topic URI")(
      "dome-uri", po::value<std::string>()->default_value("dds.ps:///PAXOR_QVS_CUR_OBS_DOME_TEMP"),
      "DomeTemperature topic URI")("seconds", po::value<double>()->default_value(0.0),
                                   "Stop after this many seconds (0: at SIGINT or SIGTERM only)");
  po::variables_map values;
  try {
    po::store(po::parse_command_line(argc, argv, options), values);
    po::notify(values);
  } catch (const po::error& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  if (values.count("help")) {
    std::cout << options << "\n";
    return 0;
  }
  // A zero-initialised sigaction with an empty mask; the same handler serves SIGINT and SIGTERM.
  struct sigaction action {};
  action.sa_handler = Stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  try {
    auto altAz = Subscribe<toskstubif::AltAz>(values["altaz-uri"].as<std::string>());
    auto dome = Subscribe<toskstubif::DomeTemperature>(values["dome-uri"].as<std::string>());
    // A value of zero or less means there is no time limit.
    const double seconds = values["seconds"].as<double>();
    const auto start = Clock::now();
    std::cout << "listening" << std::endl;
    // Each pass waits up to 50 ms on each subscriber, so a stop request or the time limit takes
    // effect after about 100 ms plus printing at most. For example, --seconds 1.5 ends at the
    // first check after 1.5 s.
    while (!g_stop && (seconds <= 0 || std::chrono::duration<double>(Clock::now() - start).count() < seconds)) {
      Print(*altAz, std::chrono::milliseconds(50), start);
      Print(*dome, std::chrono::milliseconds(50), start);
    }
    // Reached on both a signal and a timeout. An exception while subscribing or reading skips
    // these calls and exits with 1.
    altAz->close();
    dome->close();
  } catch (const std::exception& e) {
    std::cerr << "toskstub_listen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
