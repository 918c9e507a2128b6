// Default QoS lists and their reader.
#include <limits>

#include "dax/ps/qos/QoS.h"
#include "dax/rr/qos/QoS.h"
#include "dax/util/DaxUtil.h"

// Both default QoS lists start empty.
const std::vector<std::shared_ptr<orv::dax::ps::qos::QoS>> orv::dax::ps::qos::QoS::DEFAULT{};
const std::vector<std::shared_ptr<orv::dax::rr::qos::QoS>> orv::dax::rr::qos::QoS::DEFAULT{};

// Starts from the int32 maximum, 2147483647 ms, so that value is returned when no ReplyTime is
// present. Each ReplyTime overrides the value, so the last one wins, while null entries and other
// QoS kinds fail the dynamic_cast and are skipped.
int64_t orv::dax::util::getReplyTimeQoS(const std::vector<std::shared_ptr<orv::dax::rr::qos::QoS>>& qos) {
  int64_t millis = std::numeric_limits<int32_t>::max();
  for (const auto& entry : qos) {
    if (const auto* replyTime = dynamic_cast<const orv::dax::rr::qos::ReplyTime*>(entry.get()))
      millis = replyTime->getDuration().count();
  }
  return millis;
}
