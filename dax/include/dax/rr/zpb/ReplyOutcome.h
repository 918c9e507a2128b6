// What a client makes of a reply's completion code.
#pragma once

#include <cstdint>
#include <string>

#include "dax/DaxException.h"
#include "dax/rr/zpb/ZpbPlatform.h"

namespace orv {
namespace dax {
namespace rr {
namespace zpb {

// The text of the exception raised for a failed reply.
inline std::string replyFailureText(const orv::dax::zpb::rr::ReplyHeader& header) {
  return "Code:" + std::to_string(static_cast<int32_t>(header.code())) +
         " Message:" + (header.has_message() ? header.message() : std::string("Unknown error message"));
}

// Returns when the reply completed; raises the exception its code stands for otherwise.
inline void raiseOnFailure(const orv::dax::zpb::rr::ReplyHeader& header) {
  const int32_t code = static_cast<int32_t>(header.code());
  if (code == orv::dax::zpb::rr::COMPLETED) return;
  const std::string text = replyFailureText(header);
  switch (code) {
    case orv::dax::zpb::rr::TYPE_HASH_MISMATCH:
      orv::dax::throw_exception(HashMismatchException(text));
    case orv::dax::zpb::rr::DATA_ENTITY_NULL:
      orv::dax::throw_exception(DataEntityNullException(text));
    case orv::dax::zpb::rr::UNHANDLED_EXCEPTION:
      orv::dax::throw_exception(UnhandledRemoteException(text));
    default:
      orv::dax::throw_exception(DaxException(text));
  }
}

}  // namespace zpb
}  // namespace rr
}  // namespace dax
}  // namespace orv
