// The synchronous data-access client: reads and writes the variables that its URI names,
// straight from and into a data entity of the middleware that created it.
//
// Creation: the OPC UA middleware object makes it for the type names of DataAccessSync
// (DaxTypeTraits<DataAccessSync, true>), through its client-creation operation, from an
// "opc.rr" URI whose fragment lists the nodes, the request/reply QoS list and the
// properties (handed to the OPC UA client of the server). Node i of the URI is field i of
// the entity: a URI of three nodes reads or writes fields 0 to 2 and leaves the others as
// they are; a URI that names more nodes than the entity has fields is refused. A value read
// whose type is not its field's is left out (the field keeps its value, the read says so).
//
// Waiting: read and write block the calling thread until the server answers, at most the
// ReplyTime of the QoS list (TimeoutException "timeout when waiting for data"), without a
// limit of their own when the list has none. The client holds no lock and owns no thread;
// one thread at a time uses a client and the entity it reads into.
//
// Ownership: the caller owns the client and every entity that createDataEntity returns.
#pragma once

#include <memory>
#include <string>

#include "dax/DaxTypeTraits.h"
#include "dax/ps/DataEntity.h"

namespace orv::dax::rr::da {

// What a read says about the sample besides its values.
struct SampleInfo {
  // Newest source time of the values read, seconds since 1970; 0.0 when none carries one.
  double sourceTimestamp = 0.0;
};

class DataAccess {
 public:
  virtual ~DataAccess() = default;

  // A new empty sample of the type named by its trait strings, made by the client's
  // middleware: a pointer to the type's own part (T*), owned by the caller.
  virtual void* createDataEntity(const std::string& libraryName, const std::string& name) = 0;

  // Reads the URI's nodes into the entity's first fields and fills `info`. True when every
  // value was taken with a Good status; false when some were Uncertain (taken all the same)
  // or of another type than their field (left out). An entity of another middleware, too
  // few fields, a time-out or a Bad status raise before the entity is touched.
  virtual bool read(ps::DataEntityBase& entity, SampleInfo& info) = 0;

  // Writes the entity's first fields to the URI's nodes; a Bad status for any raises.
  virtual void write(const ps::DataEntityBase& entity) = 0;

  template <class T, bool B = true>
  std::unique_ptr<T> createDataEntity() {
    return std::unique_ptr<T>(
        static_cast<T*>(createDataEntity(DaxTypeTraits<T, B>::libraryName, DaxTypeTraits<T, B>::name)));
  }
};

class DataAccessSync : public DataAccess {
 public:
  ~DataAccessSync() override = default;
};

}  // namespace orv::dax::rr::da

// Defined by libdax-opcua-da, the library that the OPC UA middleware finds by these names.
namespace orv::dax {
template <>
const char* DaxTypeTraits<rr::da::DataAccessSync, true>::libraryName;
template <>
const char* DaxTypeTraits<rr::da::DataAccessSync, true>::name;
}  // namespace orv::dax
