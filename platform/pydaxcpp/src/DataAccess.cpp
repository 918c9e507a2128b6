// The synchronous data-access client and its sample information. The client holds no lock
// and allows one thread at a time; bound calls release the GIL, so pydaxcpp hands out a
// decorator that serialises the calls of one client. The interface modules reach it as the
// "data-access wrapper": ref() returns the client itself.
#include <mutex>

#include <pybind11/pybind11.h>

#include "DataAccess.h"
#include "Registration.h"
#include "dax/bindings/Holders.h"

namespace py = pybind11;

namespace orv::dax::bindings::detail {

SerialisedDataAccess::SerialisedDataAccess(std::unique_ptr<rr::da::DataAccessSync> client)
    : m_client(std::move(client)) {}

void* SerialisedDataAccess::createDataEntity(const std::string& libraryName, const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_client->createDataEntity(libraryName, name);
}

bool SerialisedDataAccess::read(ps::DataEntityBase& entity, rr::da::SampleInfo& info) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_client->read(entity, info);
}

void SerialisedDataAccess::write(const ps::DataEntityBase& entity) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_client->write(entity);
}

void bindDataAccess(py::module_& da) {
  using rr::da::DataAccessSync;
  using rr::da::SampleInfo;
  py::class_<SampleInfo>(da, "SampleInfo", "What a data-access read says besides the values")
      .def(py::init<>())
      .def_readwrite("sourceTimestamp", &SampleInfo::sourceTimestamp,
                     "Newest source time of the values read, seconds since 1970; 0.0 when none");
  py::class_<DataAccessSync, DataAccessHolder>(da, "DataAccessSync",
                                               "Synchronous data-access client, made by Dax.createDataAccessSync")
      .def("ref", [](DataAccessSync& self) -> DataAccessSync& { return self; }, py::return_value_policy::reference,
           "Return the client itself");
}

}  // namespace orv::dax::bindings::detail
