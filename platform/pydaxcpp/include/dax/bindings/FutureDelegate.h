// A boost::future handed to Python: the results of asynchronous commands
// (FutureDelegate<bool, bool>) and of a client's asyncConnect (FutureDelegate<void, void>).
//
// Threads: every operation may be called from any Python thread; valid, wait, wait_for and get
// let the GIL go while they touch the shared state (its completion may need the GIL, e.g. a
// Python service in this process) and take it back before they return or raise.
// Waits: wait and get block until the result is there; wait_for at most the given duration.
// Ownership: the wrapper owns its future; dropping it does not cancel the request behind it.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>

#include <boost/thread/future.hpp>

#include "dax/bindings/Gil.h"

namespace orv {
namespace dax {
namespace bindings {

class FutureBaseDelegate {
 public:
  // True while the wrapper holds a shared state whose value has not been taken.
  virtual bool valid() = 0;
  // Blocks until the result is there; does not raise a stored failure.
  virtual void wait() const = 0;
  // Blocks until the result is there or `timeout` has passed.
  virtual boost::future_status wait_for(const std::chrono::milliseconds& timeout) = 0;
  virtual ~FutureBaseDelegate() = default;
};

template <class R, class T>
class FutureDelegate : public virtual FutureBaseDelegate {
 public:
  FutureDelegate() = default;
  explicit FutureDelegate(boost::future<T>&& future) : m_future(std::move(future)) {}
  FutureDelegate(FutureDelegate&&) noexcept = default;
  FutureDelegate& operator=(FutureDelegate&&) noexcept = default;

  ~FutureDelegate() override {
    GilRelease release;  // the last reference may run continuations of the shared state
    boost::future<T> gone(std::move(m_future));
  }

  bool valid() override {
    GilRelease release;
    return m_future.valid();
  }

  void wait() const override {
    GilRelease release;
    if (!m_future.valid()) boost::throw_exception(boost::future_uninitialized());
    m_future.wait();
  }

  boost::future_status wait_for(const std::chrono::milliseconds& timeout) override {
    GilRelease release;
    if (!m_future.valid()) boost::throw_exception(boost::future_uninitialized());
    // Waits beyond a century are a century (nanoseconds overflow at 292 years).
    const auto capped = std::min(timeout, std::chrono::milliseconds(std::chrono::hours(24 * 365 * 100)));
    const auto deadline = boost::chrono::steady_clock::now() +
                          boost::chrono::nanoseconds(std::chrono::nanoseconds(capped).count());
    return m_future.wait_until(deadline);
  }

  // The value, or the stored failure raised; takes the value (valid() is false afterwards).
  R get() {
    GilRelease release;
    if (!m_future.valid()) boost::throw_exception(boost::future_uninitialized());
    return m_future.get();
  }

 private:
  mutable boost::future<T> m_future;
};

}  // namespace bindings
}  // namespace dax
}  // namespace orv
