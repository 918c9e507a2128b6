// A synchronous command's outcome as a completed future.
#pragma once

#include <exception>

#include <boost/thread/future.hpp>

#include "dax/DaxException.h"

namespace orv {
namespace dax {
namespace rr {
namespace zpb {

// Middleware exceptions arrive as plain DaxException (same text), other standard exceptions
// as std::exception, anything else as it was thrown.
template <class Command>
boost::future<bool> readyResult(Command&& command) {
  try {
    return boost::make_ready_future<bool>(command());
  } catch (const orv::dax::DaxException& e) {
    return boost::make_exceptional_future<bool>(orv::dax::DaxException(e));
  } catch (const std::exception&) {
    return boost::make_exceptional_future<bool>(std::exception());
  } catch (...) {
    return boost::make_exceptional_future<bool>(boost::current_exception());
  }
}

}  // namespace zpb
}  // namespace rr
}  // namespace dax
}  // namespace orv
