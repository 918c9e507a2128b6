// Base of the ZPB service adapters that rr::ZpbServer dispatches requests to.
#pragma once

#include <string>

#include <log4cplus/logger.h>
#include <zmq.hpp>

#include "dax/rr/RrEntity.h"
#include "zpb.pb.h"

namespace orv {
namespace dax {
namespace rr {

class ZpbRrEntity : RrEntity {
 public:
  ZpbRrEntity() : m_logger(log4cplus::Logger::getInstance("daxZpbRrEntity")) {}
  ~ZpbRrEntity() override = default;
  // One request for this service: `socket` is positioned before the request frame; answer
  // through ZpbServer::sendReply with the three routing strings unchanged.
  virtual void processRequest(zmq::socket_t& socket, const std::string& routing1, const std::string& routing2,
                              const std::string& routing3, const orv::dax::zpb::rr::ZpbHeader& header) = 0;
  virtual std::string serviceName() const { return ""; }
  virtual std::string serviceDescription() const { return ""; }

 protected:
  log4cplus::Logger m_logger;
};

}  // namespace rr
}  // namespace dax
}  // namespace orv
