// toskstub as its users run it: options, configuration errors, shutdown by signal, and the
// samples a subscriber in this process receives from it over ZPB.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StubProcess.h"
#include "ZpbTestSupport.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/dds/testing/TestDomain.h"
#include "dax/ps/Subscriber.h"
#include "toskstubif/toskstubif.h"

namespace {

using namespace std::chrono_literals;
using toskstubtest::StubProcess;
using Env = std::map<std::string, std::string>;

// The environment of an installed run. INTROOT points at the built installation root, and
// PEK_FILE_PATH is removed from what the child inherits.
const Env kInstalled = {{"INTROOT", TOSKSTUB_INTROOT}, {"PEK_FILE_PATH", "-"}};

// Compared byte for byte with the child's whole standard output.
const char* const kHelp =
    "\nThis application simulates parameters(e.q. Telescope Elevation Angle) and publishes them for example via dds.\n"
    "The simulation data can be read from a simple txt file. All additional configurations should be read from the "
    "configuration file. To add another structure to the simulation, add a publisher in Application::Run() and if "
    "the simulated data is provided in  a file then the ReadData method in the DataReader class must be overloaded "
    "for this type. Additional configuration for the new structure can be also added in Config class.\n"
    "Options:\n"
    "  -h [ --help ]          Print help messages\n"
    "  -l [ --log-level ] arg Log level: ERROR, WARN, INFO, DEBUG, TRACE\n"
    "  -c [ --config ] arg    Configuration filename\n"
    "\n";

// A configuration file in `folder` with the given "cfg" members (YAML lines).
std::string configFile(const std::string& folder, const std::string& members) {
  // The file always has the same name in the folder, so each case overwrites the previous one.
  const std::string path = folder + "/toskstub.yaml";
  toskstubtest::writeFile(path, "cfg:\n" + members);
  return path;
}

TEST(Toskstub, HelpComesBeforeAnythingIsLoaded) {
  const auto folder = toskstubtest::freshFolder("help");
  // Neither the unreadable configuration path nor the missing INTROOT matters, because --help
  // exits 0 before either is used.
  StubProcess stub(TOSKSTUB_PROGRAM, {"-c", "no/such/file.yaml", "--help"}, folder, {{"INTROOT", "-"}});
  EXPECT_EQ(stub.waitExit(10s), 0);
  EXPECT_EQ(stub.out(), kHelp);
  EXPECT_EQ(stub.err(), "");
}

TEST(Toskstub, OptionsNotAcceptedExitWithTheirText) {
  const auto folder = toskstubtest::freshFolder("options");
  // Each unaccepted option exits with status 1 and only the parser's message on standard error,
  // even when --help follows it.
  struct Case {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{"--bogus"}, "unrecognised option '--bogus'\n"},
      {{"-c"}, "the required argument for option '--config' is missing\n"},
      {{"-x", "--help"}, "unrecognised option '-x'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StubProcess stub(TOSKSTUB_PROGRAM, c.args, folder, kInstalled);
    EXPECT_EQ(stub.waitExit(10s), 1);
    EXPECT_EQ(stub.err(), c.text);
    EXPECT_EQ(stub.out(), "");
  }
}

// Each ends the program with status 1 and one ERROR line holding the text.
TEST(Toskstub, ConfigurationAndSetUpErrors) {
  const auto folder = toskstubtest::freshFolder("errors");
  toskstubtest::writeFile(folder + "/bad.txt", "time alt az\n0 1 2\n0.5 oops\n");
  // A free port gives a ZPB base for both data-set URIs. These cases fail before any sample is
  // published.
  const std::string zpb = zpbtest::loopbackBase(zpbtest::freePort());
  const std::string zpbSets = "  telescope_elevation_angle_uri: " + zpb + "/ALTAZ\n" +
                              "  dome_temperature_uri: " + zpb + "/DOME\n";
  struct Case {
    const char* what;
    std::string config;  // "cfg" members; none: no configuration file
    Env env;
    std::string text;
  } cases[] = {
      {"no INTROOT", "", {{"INTROOT", "-"}},
       "Error: This app needs INTROOT environment variable to load the DDS QoS file. Expected under: "
       "$INTROOT//resource/config/wub/tolm-dds-profile.xml Application cannot continue."},
      {"domain not a number", "  dds_domain: abc\n", kInstalled,
       "Reading configuration parameter <cfg/dds_domain>: Data type conversion to int for node dds_domain failed, "
       "reason: bad conversion"},
      {"enabled not a boolean", zpbSets + "  dome_temperature_enabled: sometimes\n", kInstalled,
       "Reading configuration parameter <cfg/dome_temperature_enabled>: Data type conversion to bool for node "
       "dome_temperature_enabled failed, reason: bad conversion"},
      {"missing sample file", zpbSets + "  telescope_elevation_angle_file: missing.txt\n", kInstalled,
       "Cannot open file: missing.txt"},
      {"bad sample line", zpbSets + "  telescope_elevation_angle_file: bad.txt\n", kInstalled,
       "DataReader::ReadData() : Incorrect data format on line 3 in bad.txt"},
      {"middleware hands out no publisher", "  telescope_elevation_angle_uri: nullpub.ps://127.0.0.1:1/ALTAZ\n",
       kInstalled, "Dax publisher is nullptr in DataSetPublisher"},
      // Chosen by the scheme's middleware name, not by "dds" anywhere in it.
      {"scheme naming another middleware", "  telescope_elevation_angle_uri: nulldds.ps://127.0.0.1:1/ALTAZ\n",
       kInstalled, "Dax publisher is nullptr in DataSetPublisher"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    // Without configuration members the child runs with no -c option.
    if (!c.config.empty()) args = {"-c", configFile(folder, c.config)};
    StubProcess stub(TOSKSTUB_PROGRAM, args, folder, c.env);
    EXPECT_EQ(stub.waitExit(20s), 1) << stub.out();
    // Errors reach standard output through the logger, as ERROR lines of a logger under toskstub.
    EXPECT_NE(stub.out().find(" ERROR [toskstub"), std::string::npos) << stub.out();
    EXPECT_NE(stub.out().find(c.text + "\n"), std::string::npos) << stub.out();
  }
  // A named configuration file that does not exist is reported with its own text.
  StubProcess missing(TOSKSTUB_PROGRAM, {"-c", "nothing.yaml"}, folder, kInstalled);
  EXPECT_EQ(missing.waitExit(20s), 1);
  EXPECT_NE(missing.out().find("Cannot load configuration file nothing.yaml: bad file"), std::string::npos)
      << missing.out();
}

TEST(Toskstub, WithNothingEnabledItWaitsForTheSignal) {
  const auto folder = toskstubtest::freshFolder("idle");
  // With both data sets disabled nothing is published, and the program only waits.
  const auto config = configFile(folder, "  telescope_elevation_angle_enabled: false\n  dome_temperature_enabled: false\n");
  StubProcess stub(TOSKSTUB_PROGRAM, {"-c", config}, folder, kInstalled);
  // Waiting until SIGTERM is caught before sending it keeps the default action from killing a
  // child that has not yet installed its handler.
  ASSERT_TRUE(stub.waitCatching(SIGTERM, 20s)) << stub.out();
  std::this_thread::sleep_for(200ms);
  // A zero timeout checks once, showing the child is still running 200 ms after its handler is in
  // place.
  EXPECT_FALSE(stub.waitExit(0ms).has_value());
  stub.signal(SIGTERM);
  EXPECT_EQ(stub.waitExit(20s), 0) << stub.out();
  EXPECT_NE(stub.out().find("Termination signal caught (15)\n"), std::string::npos) << stub.out();
  EXPECT_NE(stub.out().find("All threads for publishing joined"), std::string::npos) << stub.out();
}

// Samples of both data sets, their order and their pace, as a subscriber elsewhere sees them.
struct Arrival {
  double value;
  std::chrono::steady_clock::time_point at;
};

template <class T, class Read>
void collect(orv::dax::ps::Subscriber<T>& sub, std::vector<Arrival>& into, Read read) {
  // Appends every sample the subscriber returns, converted by read and stamped with this process's
  // steady clock on arrival.
  for (const auto& s : sub.read(0)) into.push_back({read(*s), std::chrono::steady_clock::now()});
}

// Loose bounds: the publisher sleeps at least each gap, and a loaded machine adds delays.
void expectPace(const std::vector<Arrival>& arrivals, double expectedSeconds) {
  // Measured from the first to the last arrival, so the time before the subscriptions joined does
  // not count.
  const double seconds = std::chrono::duration<double>(arrivals.back().at - arrivals.front().at).count();
  // The bounds scale with the sum of stamp gaps. An expected 1.5 s, for example, must fall between
  // 1.2 s and 4.0 s.
  EXPECT_GT(seconds, expectedSeconds * 0.8);
  EXPECT_LT(seconds, expectedSeconds * 2 + 1.0);
}

// Runs toskstub on the two URIs (their middlewares already loaded here) and checks what
// arrives: the first samples may go before the subscriptions have joined; from then on the
// AltAz walk is 0 1 2 1 0 1 2 ..., each step after the gap between the two samples' stamps.
void checkReplay(const std::string& name, const std::string& altAzUri, const std::string& domeUri) {
  const auto folder = toskstubtest::freshFolder(name);
  auto& factory = orv::dax::QapFactory::getInstance();
  // Both subscribers are created before the child starts.
  auto altAz = factory.getSubscriber<toskstubif::AltAz>(orv::dax::Uri(altAzUri), {});
  auto dome = factory.getSubscriber<toskstubif::DomeTemperature>(orv::dax::Uri(domeUri), {});

  // alt is the sample's index; gaps of 0.1 and 0.2 s.
  toskstubtest::writeFile(folder + "/altaz.txt", "time alt az\n100.0 0 180\n100.1 1 181\n100.3 2 182\n");
  // Two dome samples 0.25 s apart, so the received temperatures alternate between 11.5 and 12.5.
  toskstubtest::writeFile(folder + "/dome.txt", "time temp\n0 11.5\n0.25 12.5\n");
  const auto config = configFile(folder, "  telescope_elevation_angle_file: altaz.txt\n"
                                         "  telescope_elevation_angle_uri: " + altAzUri + "\n"
                                         "  dome_temperature_file: dome.txt\n"
                                         "  dome_temperature_uri: " + domeUri + "\n");
  // DEBUG makes the child log each publish, which the "Published:" check below searches for.
  StubProcess stub(TOSKSTUB_PROGRAM, {"-c", config, "-l", "DEBUG"}, folder, kInstalled);

  std::vector<Arrival> alts, temps;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polls both subscribers every 2 ms until 12 AltAz and 6 temperature samples have arrived or 30
  // s have passed.
  while ((alts.size() < 12 || temps.size() < 6) && std::chrono::steady_clock::now() < deadline) {
    collect(*altAz, alts, [](const toskstubif::AltAz& s) { return s.getAlt(); });
    collect(*dome, temps, [](const toskstubif::DomeTemperature& s) { return s.getTemp(); });
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_GE(alts.size(), 12u) << stub.out();
  ASSERT_GE(temps.size(), 6u) << stub.out();

  // The pace, over the whole run so that one late arrival does not count twice.
  double expectedSeconds = 0;
  for (size_t i = 1; i < alts.size(); ++i) {
    SCOPED_TRACE("AltAz arrival " + std::to_string(i));
    const double from = alts[i - 1].value, to = alts[i].value;
    // Neighbours on the walk always differ by exactly one index.
    EXPECT_EQ(std::abs(from - to), 1.0);
    // Passing through the middle sample, the walk must carry on to the other end rather than turn
    // back.
    if (from == 1.0 && i >= 2) {
      EXPECT_NE(to, alts[i - 2].value);  // turns only at the ends
    }
    // A step touching index 0 spans the 0.1 s gap (100.0 to 100.1); any other step spans the 0.2 s
    // gap (100.1 to 100.3).
    expectedSeconds += std::min(from, to) == 0 ? 0.1 : 0.2;
  }
  expectPace(alts, expectedSeconds);
  for (size_t i = 1; i < temps.size(); ++i) EXPECT_NE(temps[i].value, temps[i - 1].value);
  // Every dome step is the same 0.25 s gap, in either direction.
  expectPace(temps, 0.25 * static_cast<double>(temps.size() - 1));

  stub.signal(SIGTERM);
  EXPECT_EQ(stub.waitExit(20s), 0) << stub.out();
  const std::string out = stub.out();
  // Alt 1 shows Period 0.2 only on a forward pass toward index 2; going back to index 0 its period
  // is 0.1.
  EXPECT_NE(out.find("Published: AltAz Values: Alt: 1.000000 Az: 181.000000 Period: 0.2[s] Uri: " + altAzUri),
            std::string::npos) << out;
  EXPECT_NE(out.find("Termination signal caught (15)\n"), std::string::npos);
  EXPECT_NE(out.find("Stopped publishing AltAz"), std::string::npos);
  EXPECT_NE(out.find("Stopped publishing DomeTemperature"), std::string::npos);
  EXPECT_NE(out.find("All threads for publishing joined"), std::string::npos);
}

TEST(ToskstubReplay, OverZpb) {
  zpbtest::quietLogs();
  const std::string base = zpbtest::loopbackBase(zpbtest::freePort());
  // Loads the ZPB middleware in this process from a URI on the same base, before subscribing.
  orv::dax::loadDaxForUri(base + "/x");
  checkReplay("zpb", base + "/ALTAZ", base + "/DOME");
}

// With the default QoS-profile file of the installation root; the child inherits the domain.
TEST(ToskstubReplay, OverDdsWithTheDefaultProfile) {
  zpbtest::quietLogs();
  // Claimed before the DDS middleware is loaded here, so the subscribers join the claimed domain.
  orv::dax::dds::testing::claimDomainId();
  orv::dax::loadDaxForUri("dds.ps:///x");
  checkReplay("dds", "dds.ps:///TOSKSTUB_TEST_ALTAZ", "dds.ps:///TOSKSTUB_TEST_DOME");
}

}  // namespace
