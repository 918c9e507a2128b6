// Values that callbacks on other threads hand in, and a bounded wait for a condition on them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "brix/testing/Wait.h"

namespace brix::testing {

template <class T>
class Recorder {
 public:
  void add(T v) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_values.push_back(std::move(v));
    }
    m_cv.notify_all();
  }
  // True once pred(values) holds, false after deadline(limit).
  template <class P>
  bool waitFor(P pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, deadline(limit), [&] { return pred(m_values); });
  }
  std::vector<T> values() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<T> m_values;
};

}  // namespace brix::testing
