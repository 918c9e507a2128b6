// Text of the values the tool prints.
#pragma once

#include <string>

#include <dax/utility/shared_vector>

namespace brix::lcscall {

// "{<count>}[e0, e1, ...]": at most eleven elements, ", ..." when there are more; doubles
// in the stream's default format (1.0 is "1").
std::string formatSetpoints(const orv::dax::shared_vector<const double>& values);

}  // namespace brix::lcscall
