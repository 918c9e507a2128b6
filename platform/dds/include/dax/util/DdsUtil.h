// Helpers of the DDS back-end for the binding: conversions into Fast DDS values with the
// clamps the Fast DDS types need, the topic look-up, and the loopback participant QoS.
// All are thread-safe and never wait, except findOrCreateTopic (see there).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>
#include <fastdds/rtps/common/Time_t.h>

#include "dax/Dax.h"

namespace eprosima::fastdds::dds {
class DomainParticipant;
class Topic;
}  // namespace eprosima::fastdds::dds

namespace orv::dax::util::dds {

// Milliseconds as a Fast DDS duration: whole seconds and the rest in nanoseconds (500 ms is
// 0 s + 500000000 ns). Negative gives 0; beyond the 32-bit seconds range gives the largest
// finite duration (2147483647 s + 999999999 ns).
eprosima::fastrtps::Duration_t toDuration(std::chrono::milliseconds ms);
eprosima::fastrtps::Duration_t toDuration(int64_t ms);

// A source timestamp (seconds since 1970) as a Fast DDS time: seconds = floor(s), nanoseconds
// = the fraction truncated. Raises DaxException "Invalid source timestamp <s>" when s is NaN,
// infinite, or its seconds do not fit a signed 32-bit integer. For write_w_timestamp.
eprosima::fastrtps::Time_t toSourceTime(double seconds);

// A count for a Fast DDS call taking a 32-bit int: counts of 2^31 and above are 2147483647.
int32_t clampCount(std::size_t count);

// A millisecond property value (e.g. "dds.wait_for_ack.timeout_ms") within 0 and the largest
// value toDuration keeps exactly: negative gives 0.
int64_t clampMillis(long long ms);

// The domain id of the properties ("dds.domain_id" of dax/DdsProperties.h: 0 to 232, the
// last domain whose ports fit 16 bits; else $DAX_DDS_DOMAIN_ID; else 0). Raises the
// DaxException of dax/util/Properties.h for another value.
int domainId(const Dax::Properties& properties);

// Replaces the transport and discovery locators of `qos` with the loopback set-up of the
// back-end (UDPv4 on 127.0.0.1, unicast discovery, no multicast). Usable for a plain Fast DDS
// participant that must meet the back-end's participants.
void applyLoopbackTransport(eprosima::fastdds::dds::DomainParticipantQos& qos);

// The topic `name` of the participant, as a reference the caller owns and releases with the
// participant's delete_topic: a proxy of an existing topic (find_topic) or a new topic of
// `typeName`, with the default topic QoS or, when `profile` is not null, from that profile.
// Null when creation fails: the caller raises its own text. Raises std::runtime_error
// "Topic <name> exists with type <other>, not <typeName>" when the name is taken by another
// type. Call it with the plug-in's topic lock held, so that two callers never both create.
eprosima::fastdds::dds::Topic* findOrCreateTopic(eprosima::fastdds::dds::DomainParticipant& participant,
                                                  const std::string& name, const std::string& typeName,
                                                  const std::string* profile);

}  // namespace orv::dax::util::dds
