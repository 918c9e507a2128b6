// Small conversions of what Fast DDS hands back: sample times and return codes.
#pragma once

#include <string>

#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastrtps/types/TypesBase.h>

#include "dax/util/DdsUtil.h"

namespace orv::dax::ps::dds::detail {

using util::dds::clampCount;
using util::dds::toDuration;

// A sample count as Fast DDS takes it: 0 is no limit; counts beyond int32 are clamped.
inline int32_t toSampleCount(std::size_t count) {
  return count == 0 ? eprosima::fastdds::dds::LENGTH_UNLIMITED : clampCount(count);
}

// The source time of a sample in seconds since 1970.
inline double sourceSeconds(const eprosima::fastdds::dds::SampleInfo& info) {
  return static_cast<double>(info.source_timestamp.seconds()) +
         static_cast<double>(info.source_timestamp.nanosec()) / 1e9;
}

// The decimal form of a Fast DDS return code.
inline std::string codeText(const eprosima::fastrtps::types::ReturnCode_t& code) { return std::to_string(code()); }

}  // namespace orv::dax::ps::dds::detail
