// Received samples a subscriber parses into again once their readers let go of them.
//
// A parsed message keeps the storage of its arrays when cleared, so the next sample is parsed
// without allocating. It also keeps the allocations on the thread that receives: a sample freed
// by a reader on another thread would otherwise go back to the receiving thread's heap arena
// under its lock, once per array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orv {
namespace dax {
namespace ps {

template <class ST>
class ZpbSamplePool : public std::enable_shared_from_this<ZpbSamplePool<ST>> {
 public:
  // Idle samples are bounded in number and by the sizes of the messages they last held.
  static constexpr std::size_t kMaxIdle = 1024;
  static constexpr std::size_t kMaxIdleBytes = 8u << 20;

  // An idle sample (its content is stale: parse replaces it), or a new one.
  std::unique_ptr<ST> take() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_idle.empty()) {
        Idle idle = std::move(m_idle.back());
        m_idle.pop_back();
        m_idleBytes -= idle.bytes;
        return std::move(idle.sample);
      }
    }
    return std::make_unique<ST>();
  }

  // The sample as T; it comes back here when its last owner lets go, or is deleted when the
  // pool is gone or full. `bytes`: the size of the message it holds.
  template <class T>
  std::shared_ptr<T> share(std::unique_ptr<ST> sample, std::size_t bytes) {
    ST* raw = sample.get();
    std::shared_ptr<T> shared(static_cast<T*>(raw), GiveBack<T>{this->weak_from_this(), raw, bytes});
    sample.release();
    return shared;
  }

  std::size_t idleCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idle.size();
  }

 private:
  struct Idle {
    std::unique_ptr<ST> sample;
    std::size_t bytes;
  };

  template <class T>
  struct GiveBack {
    std::weak_ptr<ZpbSamplePool> pool;
    ST* sample;
    std::size_t bytes;
    void operator()(T*) const {
      std::unique_ptr<ST> owned(sample);
      if (const auto live = pool.lock()) live->giveBack(std::move(owned), bytes);
    }
  };

  void giveBack(std::unique_ptr<ST> sample, std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_idle.size() >= kMaxIdle || m_idleBytes + bytes > kMaxIdleBytes) return;  // deleted on return
    m_idle.push_back(Idle{std::move(sample), bytes});
    m_idleBytes += bytes;
  }

  std::mutex m_mutex;
  std::vector<Idle> m_idle;
  std::size_t m_idleBytes = 0;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
