#pragma once

#include <boost/thread/future.hpp>

namespace orv {
namespace dax {

// Futures with continuations.
template <class T>
using future = boost::future<T>;

template <class T>
using promise = boost::promise<T>;

}  // namespace dax
}  // namespace orv
