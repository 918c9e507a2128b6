// An executor whose closures all run on one owner thread: at once when submitted there,
// otherwise queued until the owner polls.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include <boost/thread/concurrent_queues/sync_queue.hpp>
#include <boost/thread/executors/work.hpp>

namespace orv {
namespace dax {
namespace rr {
namespace detail {

class pollable_thread_pool {
 public:
  using work = boost::executors::work;

  pollable_thread_pool() : m_owner(pthread_self()) {}
  pollable_thread_pool(const pollable_thread_pool&) = delete;
  pollable_thread_pool& operator=(const pollable_thread_pool&) = delete;

  // The thread that runs closures; set by the owner before submissions from other threads begin.
  void setOwnerThread(pthread_t owner) {
    std::lock_guard<std::mutex> guard(m_configLock);
    m_owner = owner;
  }
  // Called on the submitting thread after each closure it queued.
  void setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> guard(m_configLock);
    m_wakeUp = std::move(wakeUp);
  }

  bool isOwnerThread() const {
    std::lock_guard<std::mutex> guard(m_configLock);
    return pthread_equal(m_owner, pthread_self()) != 0;
  }

  void close() { m_queue.close(); }
  bool closed() { return m_queue.closed(); }

  // Throws boost::sync_queue_is_closed when queued from another thread after close().
  void submit(work&& closure) {
    if (isOwnerThread()) {
      closure();  // an empty closure does nothing
      return;
    }
    m_queue.push(std::move(closure));
    std::function<void()> wakeUp;
    {
      std::lock_guard<std::mutex> guard(m_configLock);
      wakeUp = m_wakeUp;
    }
    if (wakeUp) wakeUp();  // nobody to wake without a callback: the owner polls anyway
  }

  template <class Closure>
  void submit(Closure&& closure) {
    submit(work(std::forward<Closure>(closure)));
  }

  // Runs the oldest queued closure, also after close(); false when none waits.
  bool try_executing_one() {
    work task;
    if (m_queue.try_pull(task) != boost::concurrent::queue_op_status::success) return false;
    task();
    return true;
  }

 private:
  boost::concurrent::sync_queue<work> m_queue;
  mutable std::mutex m_configLock;
  pthread_t m_owner;
  std::function<void()> m_wakeUp;
};

}  // namespace detail
}  // namespace rr
}  // namespace dax
}  // namespace orv
