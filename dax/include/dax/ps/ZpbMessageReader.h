// Reads one three-frame ZPB data message from a subscription socket and checks it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <zmq.hpp>

#include "dax/ZpbDax.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/ZpbUtil.h"
#include "dax/ps/ZpbBasePubSub.h"
#include "dax/ps/ZpbDataMessage.h"
#include "zpb.pb.h"

namespace orv {
namespace dax {
namespace ps {
namespace zpbmsg {

// The log and error texts that differ between the subscriber kinds.
struct ReaderTexts {
  const char* readTopicIdFrame;
  const char* readHeaderFrame;
  const char* headerParseFailed;
  const char* readDataEntityFrame;
  const char* dataEntityParseFailed;
  bool reportTopicIdMismatch;
};

// Reads the message that waits on `socket`. An accepted sample goes to
// handover(std::unique_ptr<ST>, const ZpbHeader&); a refused message is logged and dropped whole,
// so the next read starts at the first frame of the next message. Raises nothing derived from
// std::exception.
template <class ST, class Handover>
void readDataMessage(zmq::socket_t& socket, const std::string& frame0, int32_t expectedTypeHash, bool typeHashCheckOff,
                     const ReaderTexts& texts, log4cplus::Logger& logger, const std::string& subscriberId,
                     Handover&& handover) {
  try {
    LOG4CPLUS_TRACE(logger, texts.readTopicIdFrame << subscriberId);
    const std::string topicIdFrame = util::readFrame(socket);
    LOG4CPLUS_TRACE(logger, "Subscriber Topic frame:" << util::hexStr(topicIdFrame));
    if (topicIdFrame != frame0) {
      if (texts.reportTopicIdMismatch) {
        LOG4CPLUS_ERROR(logger, "Topic Id mismatch on received frame, expected: " << util::hexStr(frame0)
                                                                                  << " received: "
                                                                                  << util::hexStr(topicIdFrame));
      }
      util::discardFrames(socket);
      return;
    }

    util::requireMoreFrames(socket);
    LOG4CPLUS_TRACE(logger, texts.readHeaderFrame << subscriberId);
    const std::string headerBytes = util::readFrame(socket);
    orv::dax::zpb::rr::ZpbHeader header;
    if (!header.ParseFromString(headerBytes)) throw std::runtime_error(texts.headerParseFailed + subscriberId);
    const auto receivedTypeHash = static_cast<int32_t>(header.type_hash());
    if (!typeHashCheckOff && receivedTypeHash != expectedTypeHash) {
      throw std::runtime_error(typeHashMismatchText(expectedTypeHash, receivedTypeHash));
    }

    util::requireMoreFrames(socket);
    LOG4CPLUS_TRACE(logger, texts.readDataEntityFrame << subscriberId);
    zmq::message_t dataFrame;
    (void)socket.recv(dataFrame, zmq::recv_flags::none);
    std::unique_ptr<ST> entity = createDataEntityImpl<ST>();
    if (!dataFrameSizeAcceptable(dataFrame.size()) || !entity->fromByteArray(dataFrame.data(), dataFrame.size())) {
      throw std::runtime_error(texts.dataEntityParseFailed + subscriberId);
    }
    // Frames beyond the third do not belong to the sample.
    if (dataFrame.more()) util::discardFrames(socket);
    handover(std::move(entity), header);
  } catch (const std::exception& e) {
    LOG4CPLUS_ERROR(logger, "Failed to process message. msg:" << e.what());
    try {
      util::discardFrames(socket);
    } catch (const std::exception& discardError) {
      LOG4CPLUS_ERROR(logger, "Failed to process message. msg:" << discardError.what());
    }
  }
}

}  // namespace zpbmsg
}  // namespace ps
}  // namespace dax
}  // namespace orv
