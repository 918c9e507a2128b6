// The writer and reader QoS of the DDS binding when no XML profile library is named: keep
// every sample (up to 40000, 100 instances), history memory on demand, and the Deadline QoS
// as the deadline period when one above 0 ms is given. Everything else is Fast DDS's default.
#pragma once

#include <cstdint>

#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>

#include "dax/util/DdsUtil.h"

namespace orv::dax::ps::dds {

namespace detail {

template <class Qos>
void keepAll(Qos& qos, int32_t deadlineMs) {
  qos.history().kind = eprosima::fastdds::dds::KEEP_ALL_HISTORY_QOS;
  qos.history().depth = 1000;
  qos.resource_limits().max_samples = 40000;
  qos.resource_limits().max_instances = 100;
  if (deadlineMs > 0) qos.deadline().period = util::dds::toDuration(static_cast<int64_t>(deadlineMs));
}

}  // namespace detail

// Writers reserve history memory as it is needed.
inline eprosima::fastdds::dds::DataWriterQos defaultWriterQos(int32_t deadlineMs) {
  eprosima::fastdds::dds::DataWriterQos qos = eprosima::fastdds::dds::DATAWRITER_QOS_DEFAULT;
  detail::keepAll(qos, deadlineMs);
  qos.endpoint().history_memory_policy = eprosima::fastrtps::rtps::DYNAMIC_RESERVE_MEMORY_MODE;
  return qos;
}

// Readers grow their history memory on demand and reuse it.
inline eprosima::fastdds::dds::DataReaderQos defaultReaderQos(int32_t deadlineMs) {
  eprosima::fastdds::dds::DataReaderQos qos;
  detail::keepAll(qos, deadlineMs);
  qos.endpoint().history_memory_policy = eprosima::fastrtps::rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
  return qos;
}

}  // namespace orv::dax::ps::dds
