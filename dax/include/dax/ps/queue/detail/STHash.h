// Hash and equality of the instance table: instances are told apart by their keys alone.
#pragma once

#include <cstddef>
#include <memory>

#include "dax/ps/queue/detail/obtainImpl.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

template <class T, class ST>
struct STHash {
  std::size_t operator()(const std::shared_ptr<T>& key) const {
    obtainImpl<T, ST>(*key);
    return 0;
  }
};

template <class T, class ST>
struct STEqual {
  bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const {
    return obtainImpl<T, ST>(*a).keyEquals(*b);
  }
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
