// Keeps the newest sample of each instance for readMostRecent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dax/DaxException.h"
#include "dax/ps/MrvSubscriber.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {

template <class T, class ST>
class MapMrvSubscriber : public MrvSubscriber<T> {
 public:
  // Every sample hashes to 0, so all share one bucket and each find compares the new sample with
  // the stored ones through keyEquals.
  struct STHash {
    std::size_t operator()(const std::shared_ptr<ST>&) const { return 0; }
  };
  struct STEqual {
    // Equality is by key alone, so a newer sample of an instance matches the one it replaces;
    // newData never stores a null pointer.
    bool operator()(const std::shared_ptr<ST>& a, const std::shared_ptr<ST>& b) const { return a->keyEquals(*b); }
  };

  MapMrvSubscriber() : m_samples(1) { m_samples.max_load_factor(1.0); }
  MapMrvSubscriber(const MapMrvSubscriber&) = delete;
  MapMrvSubscriber& operator=(const MapMrvSubscriber&) = delete;

  // Only readMostRecent refuses after close; newData keeps storing.
  void close() override { m_closed.exchange(true); }

  std::vector<std::shared_ptr<T>> readMostRecent(const std::chrono::milliseconds& timeout) override {
    if (m_closed.load()) {
      orv::dax::throw_exception(orv::dax::IllegalStateException("ZpbMrvSubscriber already closed"));
    }
    if (timeout.count() < 0) {
      orv::dax::throw_exception(orv::dax::DaxException("negative timeout given to Mrv subscriber readMostRecent"));
    }
    // The call always sleeps the whole timeout, then copies whatever is stored, so a positive
    // timeout only delays the snapshot.
    if (timeout.count() > 0) std::this_thread::sleep_for(timeout);
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<std::shared_ptr<T>>(m_samples.begin(), m_samples.end());
  }

  ~MapMrvSubscriber() override { m_closed.exchange(true); }

  // Called by the binding's delivering thread; stores also after close.
  void newData(std::unique_ptr<ST> sample) {
    if (!sample) return;
    std::shared_ptr<ST> stored(std::move(sample));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stored->hasKey()) {
      auto found = m_samples.find(stored);
      // An unordered_set insert keeps an equal element already present, so the old sample of the
      // same key is erased first.
      if (found != m_samples.end()) m_samples.erase(found);
    } else {
      // A sample without a key replaces everything, leaving the set with just the newest one.
      m_samples.clear();
    }
    m_samples.insert(std::move(stored));
  }

 private:
  std::mutex m_mutex;
  std::atomic<bool> m_closed{false};
  std::unordered_set<std::shared_ptr<ST>, STHash, STEqual> m_samples;
};

}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
