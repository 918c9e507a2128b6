/*
 * Converts the back-end's numbers to Fast DDS types and sets up participants. Millisecond timeouts
 * and double-second timestamps become Duration_t and Time_t, clamped or refused at the int32
 * seconds limit, and sizes clamp to int32. The domain id is read from the properties, a
 * participant QoS can be narrowed to loopback UDP, and topics are found or created by name with a
 * check of their type.
 */
#include "dax/util/DdsUtil.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>

#include "dax/DaxException.h"
#include "dax/DdsProperties.h"

namespace orv::dax::util::dds {

namespace {

// Largest seconds value that Duration_t and Time_t take; clampMillis caps at this times 1000 plus
// 999, which is 2147483647999 ms.
constexpr int64_t MAX_SECONDS = std::numeric_limits<int32_t>::max();
// Participants of one domain on this host that find each other.
constexpr uint32_t LOOPBACK_PEERS = 32;

eprosima::fastrtps::rtps::Locator_t loopbackLocator() {
  eprosima::fastrtps::rtps::Locator_t locator;
  locator.kind = LOCATOR_KIND_UDPv4;
  locator.port = 0;  // filled in by the participant from its domain and id
  eprosima::fastrtps::rtps::IPLocator::setIPv4(locator, 127, 0, 0, 1);
  return locator;
}

}  // namespace

eprosima::fastrtps::Duration_t toDuration(int64_t ms) {
  const int64_t clamped = clampMillis(ms);
  if (clamped / 1000 > MAX_SECONDS) return {static_cast<int32_t>(MAX_SECONDS), 999999999u};
  // Example: 1500 ms gives 1 s and 500 * 1000000 = 500000000 ns; negative input was already turned
  // into 0 by clampMillis.
  return {static_cast<int32_t>(clamped / 1000), static_cast<uint32_t>((clamped % 1000) * 1000000)};
}

eprosima::fastrtps::Duration_t toDuration(std::chrono::milliseconds ms) { return toDuration(int64_t(ms.count())); }

eprosima::fastrtps::Time_t toSourceTime(double seconds) {
  // floor rather than truncation, so -0.5 becomes -1 s plus 500000000 ns and the nanosecond part
  // is never negative.
  const double whole = std::floor(seconds);
  // NaN and the infinities fail isfinite; the bounds on the floored value keep the int32 cast in
  // range, so 2147483647.5 passes and 2147483648.0 throws.
  if (!std::isfinite(seconds) || whole < double(std::numeric_limits<int32_t>::min()) || whole > double(MAX_SECONDS)) {
    std::ostringstream text;
    // 17 significant digits, enough to tell any two doubles apart in the message.
    text.precision(17);
    text << "Invalid source timestamp " << seconds;
    throw_exception(DaxException(text.str()));
  }
  auto nanos = static_cast<uint32_t>((seconds - whole) * 1e9);
  if (nanos > 999999999u) nanos = 999999999u;  // a fraction that rounds up to a whole second
  return eprosima::fastrtps::Time_t(static_cast<int32_t>(whole), nanos);
}

int32_t clampCount(std::size_t count) {
  return count > std::size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                   : static_cast<int32_t>(count);
}

int64_t clampMillis(long long ms) {
  constexpr long long MAX_MILLIS = MAX_SECONDS * 1000 + 999;
  // Negative values become 0, e.g. -5 gives 0.
  if (ms < 0) return 0;
  return ms > MAX_MILLIS ? MAX_MILLIS : ms;
}

int domainId(const Dax::Properties& properties) {
  return static_cast<int>(readInteger(properties, orv::dax::dds::properties::domainId));
}

void applyLoopbackTransport(eprosima::fastdds::dds::DomainParticipantQos& qos) {
  auto udp = std::make_shared<eprosima::fastdds::rtps::UDPv4TransportDescriptor>();
  udp->interfaceWhiteList = {"127.0.0.1"};
  udp->maxInitialPeersRange = LOOPBACK_PEERS;
  qos.transport().use_builtin_transports = false;
  qos.transport().user_transports = {udp};

  auto& builtin = qos.wire_protocol().builtin;
  builtin.metatrafficMulticastLocatorList.clear();
  builtin.metatrafficUnicastLocatorList.clear();
  builtin.metatrafficUnicastLocatorList.push_back(loopbackLocator());
  builtin.initialPeersList.clear();
  builtin.initialPeersList.push_back(loopbackLocator());
  auto& wire = qos.wire_protocol();
  // User data locators follow the same rule, so readers and writers also talk only over loopback
  // unicast.
  wire.default_multicast_locator_list.clear();
  wire.default_unicast_locator_list.clear();
  wire.default_unicast_locator_list.push_back(loopbackLocator());
}

eprosima::fastdds::dds::Topic* findOrCreateTopic(eprosima::fastdds::dds::DomainParticipant& participant,
                                                  const std::string& name, const std::string& typeName,
                                                  const std::string* profile) {
  using namespace eprosima::fastdds::dds;
  // A zero timeout makes the look-up return at once; a found topic is a reference the caller
  // deletes with delete_topic like a created one, as the participant test does.
  if (Topic* found = participant.find_topic(name, eprosima::fastrtps::Duration_t(0, 0))) {
    if (found->get_type_name() == typeName) return found;
    const std::string other = found->get_type_name();
    // The found reference is deleted before throwing so the failed call does not keep the name
    // taken.
    participant.delete_topic(found);
    throw std::runtime_error("Topic " + name + " exists with type " + other + ", not " + typeName);
  }
  // A description of that name that is no topic (a content filter) is refused by creation.
  if (profile) return participant.create_topic_with_profile(name, typeName, *profile, nullptr, StatusMask::all());
  // Creation failures come back as nullptr, not as an exception; the participant test sees nullptr
  // for an unknown profile name.
  return participant.create_topic(name, typeName, TOPIC_QOS_DEFAULT, nullptr, StatusMask::all());
}

}  // namespace orv::dax::util::dds
