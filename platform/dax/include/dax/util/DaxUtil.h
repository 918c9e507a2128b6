// Time and identifier helpers of the middleware core.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace dax {
namespace rr {
namespace qos {
class QoS;
}
}  // namespace rr

namespace util {

// Milliseconds since 1970 on the wall clock that source timestamps use.
int64_t currentTimeMillis();

// Seconds since 1970 (as carried on the wire) to milliseconds, rounded to nearest.
// NaN and infinities give 0; values outside the int64 millisecond range are clamped.
int64_t timestampFromDouble(double seconds);

// Milliseconds since 1970 to seconds.
double timestampToDouble(int64_t millis);

// A random (version 4) UUID in its text form; no other call returns the same text.
std::string newUUID();

// Property readers for a key without a table entry, over the grammar and error of
// dax/util/Properties.h (64-bit range): the default when the key is absent.
long getLongProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                     long defaultValue);
bool getDaxBoolProperty(const std::map<std::string, std::string>& properties, const std::string& key,
                        bool defaultValue);

// Milliseconds of the last rr::qos::ReplyTime in the list, 2147483647 when there is none.
int64_t getReplyTimeQoS(const std::vector<std::shared_ptr<orv::dax::rr::qos::QoS>>& qos);

}  // namespace util
}  // namespace dax
}  // namespace orv
