// Executor whose closures run on one owner thread: inline when submitted there, else
// queued until the owner polls (try_executing_one) after the wake-up callback. Use it
// through boost::executors::executor_ref, e.g. as the executor of boost::future::then.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>

#include <boost/thread/concurrent_queues/sync_queue.hpp>
#include <boost/thread/executors/work.hpp>

namespace orv {
namespace dax {
namespace rr {
namespace detail {

class pollable_thread_pool {
 public:
  using work = boost::executors::work;

  pollable_thread_pool() = default;
  pollable_thread_pool(const pollable_thread_pool&) = delete;
  pollable_thread_pool& operator=(const pollable_thread_pool&) = delete;

  // Set by the owner before closures are submitted from other threads.
  void setOwnerThread(pthread_t owner) {
    m_owner = owner;
    m_ownerSet = true;
  }
  // Called on the submitting thread after each queued closure; an empty one is skipped.
  void setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> lock(m_wakeUpMutex);
    m_wakeUp = std::move(wakeUp);
  }
  bool isOwnerThread() const { return m_ownerSet && pthread_equal(pthread_self(), m_owner.load()); }

  void close() { m_queue.close(); }
  bool closed() { return m_queue.closed(); }

  // On the owner thread: runs the closure now (also when closed). Elsewhere: queues it
  // (boost::sync_queue_is_closed when closed) and calls the wake-up.
  void submit(work&& closure) {
    if (isOwnerThread()) {
      closure();  // an empty closure does nothing
      return;
    }
    m_queue.push(std::move(closure));
    std::function<void()> wakeUp;
    {
      std::lock_guard<std::mutex> lock(m_wakeUpMutex);
      wakeUp = m_wakeUp;
    }
    if (wakeUp) wakeUp();
  }
  template <typename Closure>
  void submit(Closure& closure) {
    submit(work(closure));
  }
  void submit(void (*closure)()) { submit(work(closure)); }
  template <typename Closure>
  void submit(Closure&& closure) {
    work w(static_cast<Closure&&>(closure));
    submit(std::move(w));
  }

  // Runs the oldest queued closure on the calling thread; false when none waits.
  bool try_executing_one() {
    work closure;
    if (m_queue.nonblocking_pull(closure) != boost::concurrent::queue_op_status::success) return false;
    closure();
    return true;
  }

 private:
  boost::concurrent::sync_queue<work> m_queue;
  std::atomic<pthread_t> m_owner{};
  std::atomic<bool> m_ownerSet{false};
  std::mutex m_wakeUpMutex;
  std::function<void()> m_wakeUp;
};

}  // namespace detail
}  // namespace rr
}  // namespace dax
}  // namespace orv
