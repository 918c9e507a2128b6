/*
 * run loads the middleware through the given loader and registers it with the factory under
 * kRegisteredAs. It then turns the address into the server URI and calls runCommands or
 * runDataAccess. Both print their URI first, get their clients from the QapFactory and refuse null
 * ones through existing. Any exception reaching run becomes one error line and status 1, and the
 * Registration guard removes the middleware on every path once registered.
 */
#include "Run.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

#include <boost/exception/diagnostic_information.hpp>

#include <brixlcsif/brixlcsif.h>
#include <dax/DaxLoader.h>
#include <dax/PluginContract.h>
#include <dax/QapFactory.h>
#include <dax/rr/da/DataAccessSync.h>
#include <dax/rr/qos/QoS.h>

#include "Addresses.h"
#include "Output.h"

namespace brix::lcscall {

namespace {

using orv::dax::QapFactory;

constexpr const char* kRegisteredAs = orv::dax::plugin::kOpcUaName;

// The factories hand out what the plug-in returned; a null one is refused here.
template <class Pointer>
auto& existing(const Pointer& object, const char* what) {
  if (!object) throw std::runtime_error(std::string("middleware returned no ") + what);
  return *object;
}

// A command may wait for the connection only as long as its hand-over to the middleware
// (1 s by default): a fresh client waits for it here first, within a bound. A server that
// is not there by then fails the first command with the middleware's own error.
constexpr boost::chrono::milliseconds kConnectionWait{10000};

void awaitConnection(std::initializer_list<orv::dax::rr::ClientRrEntity*> clients) {
  const auto deadline = boost::chrono::steady_clock::now() + kConnectionWait;
  // All clients share one deadline, so together they wait at most 10 s, not 10 s each.
  for (auto* client : clients) client->asyncConnect().wait_until(deadline);
}

// The middleware stays registered for the run and goes with it.
class Registration {
 public:
  explicit Registration(const std::shared_ptr<orv::dax::Dax>& dax) {
    QapFactory::getInstance().registerDax(kRegisteredAs, dax);
  }
  // Copying is deleted, so no second object can unregister the same name.
  ~Registration() { QapFactory::getInstance().unregisterDax(kRegisteredAs); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
};

void runCommands(const std::string& server, std::ostream& out) {
  const network::uri uri = commandsUri(server);
  out << "LCS SA cmds URI: " << uri.string() << std::endl;
  const orv::dax::Dax::Properties properties = {{"opc.asyncLoopExecutionPeriodMs", "20"}};
  auto& factory = QapFactory::getInstance();
  auto a = factory.getClient<brixlcsif::SaCmdsSync>(uri, orv::dax::rr::qos::QoS::DEFAULT, properties);
  // Two clients for the same URI: the second SetPower goes through the other one.
  auto b = factory.getClient<brixlcsif::SaCmdsSync>(uri, orv::dax::rr::qos::QoS::DEFAULT, properties);
  auto& clientA = existing(a, "SaCmdsSync client");
  auto& clientB = existing(b, "SaCmdsSync client");
  awaitConnection({&clientA, &clientB});
  // The answer first: a failed call leaves no label without its answer.
  const auto answer = [&out](const char* label, bool result) {
    out << label << (result ? "true" : "false") << std::endl;
  };
  answer("RPC SetPower:", clientA.RPC_SetPower(true));
  answer("RPC SetPower (again):", clientB.RPC_SetPower(true));
  orv::dax::shared_vector<double> filling;
  // Fifteen ones; freeze then gives the const view that both setpoint commands take.
  for (int i = 0; i < 15; ++i) filling.push_back(1.0);
  out << "vector length:" << filling.size() << std::endl;
  const orv::dax::shared_vector<const double> setpoints = freeze(filling);
  answer("RPC ForceSetpoint:", clientA.RPC_ForceSetpoint(setpoints));
  answer("RPC PositionSetpoint:", clientA.RPC_PositionSetpoint(setpoints));
  answer("RPC EnableActuation:", clientA.RPC_EnableActuation(0));
  // Both clients are released here, while the Registration in run still holds the middleware; on
  // an exception they go as this frame unwinds.
  b.reset();
  a.reset();
}

void runDataAccess(const std::string& server, std::ostream& out) {
  using orv::dax::rr::da::DataAccessSync;
  using Traits = orv::dax::DaxTypeTraits<DataAccessSync, true>;
  const network::uri uri = dataAccessUri(server);
  out << "LCS SA meas_fast URI: " << uri.string() << std::endl;
  const orv::dax::Dax::Properties properties = {{"opc.asyncLoopExecutionPeriodMs", "25"}};
  // A reply time of 5000 ms for the data-access client.
  const orv::dax::Dax::RrQoSList qos = {
      std::make_shared<orv::dax::rr::qos::ReplyTime>(std::chrono::milliseconds(5000))};
  // createClient returns void*, cast back to DataAccessSync and owned by the unique_ptr from here
  // on; Traits supplies the library and type names it is created by.
  std::unique_ptr<DataAccessSync> client(static_cast<DataAccessSync*>(
      QapFactory::getInstance().getDax(uri)->createClient(Traits::libraryName, Traits::name, uri, qos, properties)));
  auto& dataAccess = existing(client, "data-access client");
  std::shared_ptr<brixlcsif::SaMeasurements_fast> entity = dataAccess.createDataEntity<brixlcsif::SaMeasurements_fast>();
  auto& sample = existing(entity, "SaMeasurements_fast data entity");
  orv::dax::rr::da::SampleInfo info;
  // A failing read throws, so run prints its EXC line and the setpoint line never appears.
  dataAccess.read(sample, info);
  const std::string setpoints = formatSetpoints(sample.getImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint());
  out << "read setpoints from OPC: " << setpoints << std::endl;
}

}  // namespace

std::shared_ptr<orv::dax::Dax> loadOpcUa() {
  return orv::dax::loadDax(orv::dax::plugin::wordOfMiddleware(kRegisteredAs), {});
}

int run(Mode mode, const char* address, std::ostream& out, const LoadMiddleware& load) {
  try {
    const std::shared_ptr<orv::dax::Dax> middleware = load();
    const Registration registration(middleware);
    // Resolved only after registering, so a bad address still unregisters during unwinding and
    // prints nothing but its EXC line.
    const std::string server = serverUri(address);
    if (mode == Mode::DataAccess) {
      runDataAccess(server, out);
    } else {
      runCommands(server, out);
    }
    return 0;
  } catch (const std::exception& e) {
    // Handlers run after unwinding, so by the time this line is written the middleware is
    // unregistered and any clients are gone.
    out << "EXC: " << e.what() << std::endl;
  } catch (...) {
    out << "ERR: " << boost::current_exception_diagnostic_information() << std::endl;
  }
  return 1;
}

}  // namespace brix::lcscall
