// The tool's pieces without a server: arguments, addresses, output text, and runs against a
// middleware that hands out nothing or fails.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <brixlcsif/brixlcsif.h>
#include <brixlcsif/memory/SaMeasurements_fastMemory.h>
#include <dax/QapFactory.h>
#include <dax/rr/da/DataAccessSync.h>
#include <dax/util/OpcUaUtil.h>

#include "Addresses.h"
#include "Output.h"
#include "Run.h"
#include "Settings.h"

using namespace brix::lcscall;

namespace {

// What serverUri gives with no LCSCALL_SERVER; runWith passes a null address by default, so every
// run here uses it.
const std::string kServer = "opc.rr://127.0.0.1:4840/";

TEST(LcsCallArguments, OnlyDaExactlyAsFirstArgumentSelectsDataAccess) {
  const struct {
    std::vector<const char*> args;
    Mode mode;
  } cases[] = {
      {{}, Mode::Commands},
      {{"DA"}, Mode::DataAccess},
      {{"DA", "more", "args"}, Mode::DataAccess},
      {{"da"}, Mode::Commands},
      {{"Da"}, Mode::Commands},
      {{"DAX"}, Mode::Commands},
      {{"DA "}, Mode::Commands},
      {{""}, Mode::Commands},
      {{"x", "DA"}, Mode::Commands},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"lcscall"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // argv[0] is the program name, so each case's arguments start at argv[1], where modeOf looks.
    EXPECT_EQ(modeOf(static_cast<int>(argv.size()), argv.data()), c.mode) << argv.size() - 1 << " arguments";
  }
}

TEST(LcsCallArguments, ServerAddressFromTheEnvironment) {
  const struct {
    const char* address;
    const char* uri;
  } cases[] = {
      {nullptr, "opc.rr://127.0.0.1:4840/"},
      {"", "opc.rr://127.0.0.1:4840/"},
      {"lcs.example", "opc.rr://lcs.example:4840/"},
      {"10.0.0.5:48010", "opc.rr://10.0.0.5:48010/"},
      {"[::1]", "opc.rr://[::1]:4840/"},
      {"[::1]:48010", "opc.rr://[::1]:48010/"},
  };
  for (const auto& c : cases) EXPECT_EQ(serverUri(c.address), c.uri) << (c.address ? c.address : "(unset)");
  // Each holds a character serverUri rejects: '/', '#', '@' or a space.
  for (const char* bad : {"opc.tcp://host:4840", "host/path", "host#x", "user@host", "two words"}) {
    try {
      serverUri(bad);
      // Reached only if serverUri did not throw.
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), std::string("LCSCALL_SERVER must be host or host:port, not \"") + bad + "\"");
    }
  }
}

std::vector<std::string> nodesOf(const network::uri& uri) {
  std::vector<std::string> nodes;
  // getNodeIds parses the fragment back, so the ids come out unescaped, with '#' where the URI has
  // "%23".
  for (const auto& node : orv::dax::util::getNodeIds(uri)) nodes.push_back(orv::dax::util::nodeIdToString(*node));
  return nodes;
}

TEST(LcsCallAddresses, CommandUriHoldsOneObjectMethodPairPerSaMethodInNamespace4) {
  const network::uri uri = commandsUri(kServer);
  const std::string wh = "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness";
  const std::string mo = "ns=4;s=IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation";
  EXPECT_EQ(nodesOf(uri), (std::vector<std::string>{
                              wh, wh + "#RPC_SetPower", wh, wh + "#RPC_ForceSetpoint", wh, wh + "#RPC_PositionSetpoint",
                              wh, wh + "#RPC_EnableActuation", mo, mo + "#RPC_SetDegradedMode", mo, mo + "#RPC_Stop"}));
  const std::string text = uri.string();
  // rfind from position 0 can only match at the start, so this checks that the text begins with
  // the server and '#'.
  EXPECT_EQ(text.rfind(kServer + "#", 0), 0u) << text;
  // The search starts after that '#': any other raw '#' would split the fragment.
  EXPECT_EQ(text.find('#', kServer.size() + 1), std::string::npos) << "a raw '#' in the fragment: " << text;
}

TEST(LcsCallAddresses, DataAccessUriNamesTheThreeTelemetryNodes) {
  EXPECT_EQ(nodesOf(dataAccessUri(kServer)),
            (std::vector<std::string>{"ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint",
                                      "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length",
                                      "ns=4;s=IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force"}));
}

TEST(LcsCallAddresses, AServerThatIsNoUriIsRefusedByTheUriLibrary) {
  // The space reaches network::uri, which throws; commandsUri does no check of its own.
  EXPECT_THROW(commandsUri("opc.rr://bad host:4840/"), network::uri_syntax_error);
}

orv::dax::shared_vector<const double> vectorOf(const std::vector<double>& values) {
  // Sized first, then filled, then frozen into the const view that formatSetpoints takes.
  orv::dax::shared_vector<double> v(values.size());
  std::copy(values.begin(), values.end(), v.begin());
  return freeze(v);
}

TEST(LcsCallOutput, SetpointsShowAtMostElevenElements) {
  const struct {
    std::vector<double> values;
    const char* text;
  } cases[] = {
      {{}, "{0}[]"},
      {{1.0}, "{1}[1]"},
      {{1.0 / 3, -2.5, 1e-7, 1234567.0}, "{4}[0.333333, -2.5, 1e-07, 1.23457e+06]"},
      {std::vector<double>(11, 2.0), "{11}[2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2]"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "{12}[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ...]"},
      {std::vector<double>(15, 1.0), "{15}[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, ...]"},
  };
  // The default stream precision gives six significant digits: 1/3 is 0.333333 and 1234567 is
  // 1.23457e+06.
  for (const auto& c : cases) EXPECT_EQ(formatSetpoints(vectorOf(c.values)), c.text);
}

// A middleware whose client creation is the test's.
class FakeMiddleware : public orv::dax::Dax {
 public:
  using CreateClient = std::function<void*(const std::string& name)>;
  // The test's function decides what createClient returns, given the client name.
  explicit FakeMiddleware(CreateClient create) : m_create(std::move(create)) {}
  std::string getWord() const override { return "opcua"; }
  void* createPublisher(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                        const Properties&) override {
    // The publish-subscribe factories hand out nothing; these runs need only clients.
    return nullptr;
  }
  void* createSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                         const Properties&) override {
    return nullptr;
  }
  void* createMrvSubscriber(const std::string&, const std::string&, const orv::dax::Uri&, const PsQoSList&,
                            const Properties&) override {
    return nullptr;
  }
  void* createDataEntity(const std::string&, const std::string&) override { return nullptr; }
  void* createClient(const std::string&, const std::string& name, const orv::dax::Uri&, const RrQoSList&,
                     const Properties&) override {
    return m_create(name);
  }

 private:
  CreateClient m_create;
};

// A data-access client whose entity and read are the test's.
class FakeDataAccess : public orv::dax::rr::da::DataAccessSync {
 public:
  enum class Behaviour { NoEntity, ReadFails, ReadsSetpoints };
  explicit FakeDataAccess(Behaviour behaviour) : m_behaviour(behaviour) {}
  // Checks the names the run creates its entity by, then returns a memory-backed
  // SaMeasurements_fast or null.
  void* createDataEntity(const std::string& libraryName, const std::string& name) override {
    EXPECT_EQ(libraryName, "brixlcsif");
    EXPECT_EQ(name, "brixlcsif_SaMeasurements_fast");
    if (m_behaviour == Behaviour::NoEntity) return nullptr;
    // Cast to SaMeasurements_fast first, so the void* points at that base subobject.
    return static_cast<brixlcsif::SaMeasurements_fast*>(new brixlcsif::memory::SaMeasurements_fastMemory());
  }
  bool read(orv::dax::ps::DataEntityBase& entity, orv::dax::rr::da::SampleInfo&) override {
    // Thrown as a failing read would be; run turns it into the EXC line.
    if (m_behaviour == Behaviour::ReadFails) throw std::runtime_error("data access read failed: BadNotReadable");
    // Twelve values, so the output shows eleven of them and ", ...".
    dynamic_cast<brixlcsif::SaMeasurements_fast&>(entity).setImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint(
        vectorOf({0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11.25}));
    return true;
  }
  void write(const orv::dax::ps::DataEntityBase&) override {}

 private:
  Behaviour m_behaviour;
};

// Builds createClient for the data-access runs; a name other than DataAccessSync fails the test.
FakeMiddleware::CreateClient dataAccess(FakeDataAccess::Behaviour behaviour) {
  return [behaviour](const std::string& name) {
    EXPECT_EQ(name, "DataAccessSync");
    // Upcast to DataAccessSync before void*, matching the static_cast runDataAccess makes back.
    return static_cast<orv::dax::rr::da::DataAccessSync*>(new FakeDataAccess(behaviour));
  };
}

std::string runWith(Mode mode, FakeMiddleware::CreateClient create, int& status, const char* address = nullptr) {
  std::ostringstream out;
  // The loader captures create by reference; run calls it once, inside its try, while create is
  // still alive.
  status = run(mode, address, out, [&] { return std::make_shared<FakeMiddleware>(create); });
  return out.str();
}

TEST(LcsCallRun, ANullClientIsAnErrorLine) {
  int status = 0;
  // With createClient giving null, the first existing check throws right after the URI line,
  // before any command.
  const std::string commands = runWith(Mode::Commands, [](const std::string&) { return nullptr; }, status);
  EXPECT_EQ(commands, "LCS SA cmds URI: " + commandsUri(kServer).string() +
                          "\nEXC: middleware returned no SaCmdsSync client\n");
  EXPECT_EQ(status, 1);
  // The same for data access: with no client there is only the URI line and the error.
  const std::string da = runWith(Mode::DataAccess, [](const std::string&) { return nullptr; }, status);
  EXPECT_EQ(da, "LCS SA meas_fast URI: " + dataAccessUri(kServer).string() + "\nEXC: middleware returned no data-access client\n");
  EXPECT_EQ(status, 1);
}

TEST(LcsCallRun, DataAccessPrintsTheAppliedForceSetpoints) {
  // status starts at the opposite of the expected value, so the check sees run's own return.
  int status = 1;
  const std::string out = runWith(Mode::DataAccess, dataAccess(FakeDataAccess::Behaviour::ReadsSetpoints), status);
  EXPECT_EQ(out, "LCS SA meas_fast URI: " + dataAccessUri(kServer).string() +
                     "\nread setpoints from OPC: {12}[0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...]\n");
  EXPECT_EQ(status, 0);
}

TEST(LcsCallRun, ANullDataEntityIsAnErrorLine) {
  int status = 0;
  // The client exists but hands out no entity, and existing refuses it before any read.
  const std::string out = runWith(Mode::DataAccess, dataAccess(FakeDataAccess::Behaviour::NoEntity), status);
  EXPECT_EQ(out, "LCS SA meas_fast URI: " + dataAccessUri(kServer).string() +
                     "\nEXC: middleware returned no SaMeasurements_fast data entity\n");
  EXPECT_EQ(status, 1);
}

TEST(LcsCallRun, NothingIsPrintedAfterAFailedRead) {
  int status = 0;
  // The thrown read ends the run; the setpoint line is never written.
  const std::string out = runWith(Mode::DataAccess, dataAccess(FakeDataAccess::Behaviour::ReadFails), status);
  EXPECT_EQ(out, "LCS SA meas_fast URI: " + dataAccessUri(kServer).string() +
                     "\nEXC: data access read failed: BadNotReadable\n");
  EXPECT_EQ(status, 1);
}

TEST(LcsCallRun, AnExceptionOfNoStandardClassIsAnErrLine) {
  int status = 0;
  // An int is no std::exception, so the catch-all writes boost's diagnostic text after "ERR: ".
  const std::string out = runWith(Mode::Commands, [](const std::string&) -> void* { throw 42; }, status);
  EXPECT_EQ(out, "LCS SA cmds URI: " + commandsUri(kServer).string() + "\nERR: Dynamic exception type: int\n");
  EXPECT_EQ(status, 1);
}

TEST(LcsCallRun, ABadServerAddressEndsTheRunBeforeAnyOutput) {
  int status = 0;
  // The address is checked before either mode starts, so not even the URI line appears.
  const std::string out = runWith(Mode::Commands, [](const std::string&) { return nullptr; }, status, "opc.tcp://h");
  EXPECT_EQ(out, "EXC: LCSCALL_SERVER must be host or host:port, not \"opc.tcp://h\"\n");
  EXPECT_EQ(status, 1);
}

TEST(LcsCallRun, TheMiddlewareIsRegisteredForTheRunOnly) {
  int status = 0;
  runWith(Mode::Commands, [](const std::string&) { return nullptr; }, status);
  // Checked after run returned: Registration's destructor has removed the name again, though the
  // run failed.
  EXPECT_FALSE(orv::dax::QapFactory::getInstance().isDaxRegistered("opc"));
}

}  // namespace
