// Reads one three-frame ZPB data message from a subscription socket and checks it.
#pragma once

#include <cstddef>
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

// Reads the message that waits on `socket`, if any (false when none waits), parsing the sample
// into make() (a std::unique_ptr<ST>). An accepted sample goes to handover(std::unique_ptr<ST>,
// const ZpbHeader&, std::size_t payloadBytes); a refused message is logged and dropped whole, so
// the next read starts at the first frame of the next message. Raises nothing derived from
// std::exception.
template <class ST, class Make, class Handover>
bool readDataMessage(zmq::socket_t& socket, const std::string& frame0, int32_t expectedTypeHash, bool typeHashCheckOff,
                     const ReaderTexts& texts, log4cplus::Logger& logger, const std::string& subscriberId, Make&& make,
                     Handover&& handover) {
  try {
    LOG4CPLUS_TRACE(logger, texts.readTopicIdFrame << subscriberId);
    zmq::message_t topicIdFrame;
    if (!util::tryReadFrame(socket, topicIdFrame)) return false;
    LOG4CPLUS_TRACE(logger, "Subscriber Topic frame:" << util::hexStr(topicIdFrame.data(), topicIdFrame.size()));
    if (topicIdFrame.to_string_view() != frame0) {
      if (texts.reportTopicIdMismatch) {
        LOG4CPLUS_ERROR(logger, "Topic Id mismatch on received frame, expected: "
                                    << util::hexStr(frame0)
                                    << " received: " << util::hexStr(topicIdFrame.data(), topicIdFrame.size()));
      }
      if (topicIdFrame.more()) util::discardFrames(socket);
      return true;
    }

    util::requireMoreFrames(topicIdFrame);
    LOG4CPLUS_TRACE(logger, texts.readHeaderFrame << subscriberId);
    zmq::message_t headerFrame;
    util::readFrame(socket, headerFrame);
    orv::dax::zpb::rr::ZpbHeader header;
    if (!dataFrameSizeAcceptable(headerFrame.size()) ||
        !header.ParseFromArray(headerFrame.data(), static_cast<int>(headerFrame.size()))) {
      throw std::runtime_error(texts.headerParseFailed + subscriberId);
    }
    const auto receivedTypeHash = static_cast<int32_t>(header.type_hash());
    if (!typeHashCheckOff && receivedTypeHash != expectedTypeHash) {
      throw std::runtime_error(typeHashMismatchText(expectedTypeHash, receivedTypeHash));
    }

    util::requireMoreFrames(headerFrame);
    LOG4CPLUS_TRACE(logger, texts.readDataEntityFrame << subscriberId);
    zmq::message_t dataFrame;
    util::readFrame(socket, dataFrame);
    std::unique_ptr<ST> entity = make();
    if (!dataFrameSizeAcceptable(dataFrame.size()) || !entity->fromByteArray(dataFrame.data(), dataFrame.size())) {
      throw std::runtime_error(texts.dataEntityParseFailed + subscriberId);
    }
    // Frames beyond the third do not belong to the sample.
    if (dataFrame.more()) util::discardFrames(socket);
    handover(std::move(entity), header, dataFrame.size());
  } catch (const std::exception& e) {
    LOG4CPLUS_ERROR(logger, "Failed to process message. msg:" << e.what());
    try {
      util::discardFrames(socket);
    } catch (const std::exception& discardError) {
      LOG4CPLUS_ERROR(logger, "Failed to process message. msg:" << discardError.what());
    }
  }
  return true;
}

// Messages one read event takes at most; the back-end signals again while more wait.
constexpr int kReadBatch = 64;

// Reads the messages that wait, `limit` at most, while open() holds. Reading on until none
// waits spares the back-end a readiness check per message.
template <class ST, class Open, class Make, class Handover>
void readDataMessages(zmq::socket_t& socket, int limit, const std::string& frame0, int32_t expectedTypeHash,
                      bool typeHashCheckOff, const ReaderTexts& texts, log4cplus::Logger& logger,
                      const std::string& subscriberId, Open&& open, Make&& make, Handover&& handover) {
  for (int n = 0; n < limit && open(); ++n) {
    if (!readDataMessage<ST>(socket, frame0, expectedTypeHash, typeHashCheckOff, texts, logger, subscriberId, make,
                             handover)) {
      return;
    }
  }
}

}  // namespace zpbmsg
}  // namespace ps
}  // namespace dax
}  // namespace orv
