// The per-client serialising decorator of the data-access client (see DataAccess.cpp).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "dax/rr/da/DataAccessSync.h"

namespace orv::dax::bindings::detail {

// Holds the real client and locks m_mutex around each of the three forwarded operations, so calls
// made on one client from several threads run one after another.
class SerialisedDataAccess final : public rr::da::DataAccessSync {
 public:
  explicit SerialisedDataAccess(std::unique_ptr<rr::da::DataAccessSync> client);

  void* createDataEntity(const std::string& libraryName, const std::string& name) override;
  bool read(ps::DataEntityBase& entity, rr::da::SampleInfo& info) override;
  void write(const ps::DataEntityBase& entity) override;

 private:
  // Held for the whole forwarded call, not just while m_client is looked up.
  std::mutex m_mutex;
  std::unique_ptr<rr::da::DataAccessSync> m_client;
};

}  // namespace orv::dax::bindings::detail
