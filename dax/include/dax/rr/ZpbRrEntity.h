#pragma once

#include <string>

#include <log4cplus/logger.h>

#include "dax/rr/RrEntity.h"

namespace zmq {
class socket_t;
}

namespace orv {
namespace dax {
namespace zpb {
namespace rr {
class ZpbHeader;
}
}  // namespace zpb

namespace rr {

// Base of the ZPB service adapters: the ZPB server hands it every request for its service name.
class ZpbRrEntity : RrEntity {
 public:
  ZpbRrEntity() : m_logger(log4cplus::Logger::getInstance("daxZpbRrEntity")) {}
  ~ZpbRrEntity() override = default;

  // The socket is positioned before the request's payload frame; the three routing
  // strings go back unchanged with the reply.
  virtual void processRequest(zmq::socket_t& socket, const std::string& routing1, const std::string& routing2,
                              const std::string& routing3, const orv::dax::zpb::rr::ZpbHeader& header) = 0;
  virtual std::string serviceName() const { return std::string(); }
  virtual std::string serviceDescription() const { return std::string(); }

 protected:
  log4cplus::Logger m_logger;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
