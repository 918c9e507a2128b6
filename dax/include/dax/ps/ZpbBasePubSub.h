// What every ZPB publish/subscribe entity keeps: its creation arguments, its state and the
// last event the back-end reported, plus the helpers that convert samples to the ZPB class.
//
// Threads: the back-end's poller thread records the events (recordEvent); any thread reads
// the state (an atomic) and waits. waitForEvent waits on the caller's thread at most
// m_eventWaitMs (5000) for the last event to be the one asked for.
// Locks: the event lock guards the last event (and a subscriber's socket); it is held
// briefly, never while calling out, so the entities take it after their own locks.
// Ownership: the entity shares the ZpbDax, which thus outlives it; the properties are the
// middleware's overlaid by the entity's, copied at construction.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "dax/ZpbProperties.h"
#include "dax/util/DaxUtil.h"
#include "dax/util/ZpbUtil.h"
#include "dax/ps/qos/QoS.h"

namespace orv {
namespace dax {
namespace ps {

// The sample as the ZPB class; a sample of another binding is refused.
template <class T, class ST>
const ST& obtainImpl(const T& value, log4cplus::Logger& logger) {
  const ST* impl = dynamic_cast<const ST*>(&value);
  if (impl == nullptr) {
    static const char* const kText = "data type for instance or value is incorrect. Not a Zpb supported type";
    LOG4CPLUS_ERROR(logger, kText);
    throw_exception(IllegalStateException(kText));
  }
  return *impl;
}

// A new, empty sample of the ZPB class.
template <class ST>
std::unique_ptr<ST> createDataEntityImpl() {
  return std::make_unique<ST>();
}

// The same in one allocation, handed out as the interface type.
template <class T, class ST>
std::shared_ptr<T> createDataEntityInternal() {
  return std::make_shared<ST>();
}

namespace internal {

enum ZpbEntityState : int32_t { INITIALIZING = 0, INITIALIZED = 1, CLOSED = 2 };

template <class T, class ST>
class ZpbBasePubSub {
 public:
  // Recorded before the back-end has reported anything.
  static constexpr ZpbDaxEvent kNoEvent = static_cast<ZpbDaxEvent>(105);

  ZpbBasePubSub(const Uri& uri, const std::vector<std::shared_ptr<qos::QoS>>& qos, const Dax::Properties& properties,
                const std::shared_ptr<ZpbDax>& dax)
      : m_uri(uri),
        m_qos(qos),
        m_properties(dax ? dax->effectiveProperties(properties) : properties),
        m_dax(dax),
        m_baseLogger(log4cplus::Logger::getInstance("daxZpbBasePubSub")) {
    if (!ZpbUriHelper::isPubSubUri(uri)) {
      const std::string text = "Uri " + uri.string() + " is not Zpb PubSub profile";
      LOG4CPLUS_ERROR(m_baseLogger, text);
      throw_exception(DaxException(text));
    }
  }
  virtual ~ZpbBasePubSub() = default;

  ZpbBasePubSub(const ZpbBasePubSub&) = delete;
  ZpbBasePubSub& operator=(const ZpbBasePubSub&) = delete;

  // True when the last event is, or becomes, `event` within the event-wait time.
  bool waitForEvent(const ZpbDaxEvent& event) {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    return m_eventCondition.wait_for(lock, std::chrono::milliseconds(m_eventWaitMs),
                                     [&] { return m_lastEvent == event; });
  }

  void checkState() const {
    switch (m_state.load()) {
      case INITIALIZED:
        return;
      case CLOSED:
        fail("Entity closed");
      default:
        fail("Entity is not INITIALIZED");
    }
  }

 protected:
  void recordEvent(ZpbDaxEvent event) {
    {
      std::lock_guard<std::mutex> lock(m_eventMutex);
      m_lastEvent = event;
    }
    // Every waiter re-checks; two racing closes must both wake.
    m_eventCondition.notify_all();
  }

  ZpbDaxEvent lastEvent() {
    std::lock_guard<std::mutex> lock(m_eventMutex);
    return m_lastEvent;
  }

  int32_t m_eventWaitMs = 5000;
  std::atomic<int32_t> m_state{INITIALIZING};
  Uri m_uri;
  std::vector<std::shared_ptr<qos::QoS>> m_qos;
  Dax::Properties m_properties;
  std::shared_ptr<ZpbDax> m_dax;
  std::mutex m_eventMutex;
  ZpbDaxEvent m_lastEvent = kNoEvent;
  std::condition_variable m_eventCondition;
  log4cplus::Logger m_baseLogger;

 private:
  [[noreturn]] void fail(const char* text) const {
    LOG4CPLUS_ERROR(m_baseLogger, text);
    throw_exception(IllegalStateException(text));
  }
};

}  // namespace internal
}  // namespace ps
}  // namespace dax
}  // namespace orv
