// Futures that are due within a bounded time.
#pragma once

#include <boost/thread/future.hpp>

#include <chrono>
#include <stdexcept>

#include "brix/testing/Wait.h"

namespace brix::testing {

// True once f is ready, false after deadline(limit).
template <class Future>
bool readyWithin(Future&& f, std::chrono::milliseconds limit) {
  return f.wait_for(boost::chrono::milliseconds(deadline(limit).count())) == boost::future_status::ready;
}

// f.get() once f is ready; std::runtime_error "future not ready in time" after deadline(limit).
template <class T>
T getWithin(boost::future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  if (!readyWithin(f, limit)) {
    throw std::runtime_error("future not ready in time");
  }
  return f.get();
}

}  // namespace brix::testing
