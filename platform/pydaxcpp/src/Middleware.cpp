// The middleware registry, middleware objects, their loading and servers. Loading opens
// plug-ins and may start middleware threads, creation may wait for them, and dropping a
// middleware object joins them: all of it runs with the GIL released, and the middleware
// objects and servers handed to Python drop their last reference with the GIL released.
#include <memory>
#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "DataAccess.h"
#include "Registration.h"
#include "dax/Dax.h"
#include "dax/DaxLoader.h"
#include "dax/QapFactory.h"
#include "dax/bindings/Holders.h"
#include "dax/rr/Server.h"
#include "dax/rr/qos/QoS.h"
#include "dax/rr/da/DataAccessSync.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

namespace {

// Asks the middleware's generic createClient for the DataAccessSync library and type names, then
// wraps the result in the serialising decorator before Python sees it. A middleware that makes no
// such client returns null, which becomes None.
DataAccessHolder createDataAccessSync(Dax& dax, const Uri& uri, const Dax::RrQoSList& qos,
                                      const Dax::Properties& properties) {
  using rr::da::DataAccessSync;
  // The GIL stays released until the holder is returned, because creating the client may wait for
  // middleware threads.
  GilRelease release;
  // The static_cast relies on createClient returning an object of the requested DataAccessSync
  // type. Ownership is taken at once, so the client is freed if building the decorator throws.
  std::unique_ptr<DataAccessSync> client(static_cast<DataAccessSync*>(
      dax.createClient(DaxTypeTraits<DataAccessSync, true>::libraryName, DaxTypeTraits<DataAccessSync, true>::name,
                       uri, qos, properties)));
  if (!client) return nullptr;
  return DataAccessHolder(new SerialisedDataAccess(std::move(client)));
}

}  // namespace

void bindMiddleware(py::module_& m, py::module_& rr) {
  // Registered before Dax, because createServer's return type must already be known to pybind11.
  py::class_<rr::Server, std::shared_ptr<rr::Server>>(rr, "Server",
                                                      "Request/reply server of a middleware, made by Dax.createServer");

  py::class_<Dax, std::shared_ptr<Dax>>(m, "Dax", "A middleware object (ZPB, DDS, OPC UA)")
      .def("getWord", &Dax::getWord, "The middleware word used in plug-in names (\"zpb\", \"dds\", \"opcua\")")
      .def(
          "createServer",
          [](Dax& dax, const Uri& uri, const Dax::Properties& properties) {
            // Declared outside the inner scope so that the GIL is held again when gilFreeShared
            // wraps the server for Python.
            std::shared_ptr<rr::Server> server;
            {
              GilRelease release;
              server = dax.createServer(uri, properties);
            }
            return gilFreeShared(std::move(server));
          },
          "A request/reply server for the URI's address")
      .def("createDataAccessSync", &createDataAccessSync,
           "A data-access client of the URI's nodes (OPC UA); None when the middleware makes none");

  // py::nodelete is used because the registry is process-wide and getInstance hands it out by
  // reference, so Python must never delete it. The two getDax overloads are tried in order: a str
  // argument matches the name overload and a Uri matches the second.
  py::class_<QapFactory, std::unique_ptr<QapFactory, py::nodelete>>(m, "QapFactory",
                                                                    "The process-wide middleware registry")
      .def_static("getInstance", &QapFactory::getInstance, py::return_value_policy::reference)
      .def("registerDax", &QapFactory::registerDax, py::call_guard<GilRelease>(),
           "Register a middleware object under a name, replacing the one registered under it")
      .def("unregisterDax", &QapFactory::unregisterDax, py::call_guard<GilRelease>())
      .def("isDaxRegistered", &QapFactory::isDaxRegistered)
      .def("getDax",
           [](const QapFactory& factory, const std::string& name) { return gilFreeShared(factory.getDax(name)); })
      .def("getDax", [](const QapFactory& factory, const Uri& uri) { return gilFreeShared(factory.getDax(uri)); })
      .def_static("middlewareName", &QapFactory::middlewareName,
                  "Name of the middleware that serves a URI: its scheme up to the first '.'");

  m.def(
      "loadDax",
      [](const std::string& word, const Dax::Properties& properties) {
        // Declared outside the released scope, as in createServer, so the wrapping happens with
        // the GIL held.
        std::shared_ptr<Dax> dax;
        {
          GilRelease release;
          dax = loadDax(word, properties);
        }
        return gilFreeShared(std::move(dax));
      },
      py::arg("word"), py::arg("properties") = Dax::Properties(), "Load the back-end of a middleware word");
  // Returns the registry by reference, like getInstance. Loading may open plug-ins and start
  // middleware threads, so the whole call runs with the GIL released.
  m.def("loadDaxForUri", &loadDaxForUri, py::arg("uri"), py::arg("properties") = Dax::Properties(),
        py::return_value_policy::reference, py::call_guard<GilRelease>(),
        "Load and register the middleware that serves a URI unless registered; return the registry");
}

}  // namespace orv::dax::bindings::detail
