// Subscriptions of a DDS subscriber: synchronous ones run inside poll on the polling thread,
// listener and notifier ones on the reader's DDS listener thread.
//
// Threads and locks: the asynchronous mutex is held for a whole data-available dispatch
// (notifiers first), the synchronous mutex for the dispatch of one polled batch; registrations
// and handle closes take the mutex of their kind, so once close returns the callback is not
// called again. A small filter mutex guards the three maps while a new filter is compared with
// all of them. A callback may close its own subscription (or any of its kind): the removal is
// done when its dispatch ends. Registering a subscription of the kind whose callback is running
// raises IllegalStateException instead of waiting for itself. Exceptions of listener callbacks
// and notifiers are logged at ERROR on the listener thread; those of synchronous callbacks end
// poll and reach its caller.
// What an asynchronous callback may do with entities (dax/DdsListenerThread.h): close any, its
// own subscriber included (closed at once; the DDS entities are deleted off the listener thread
// once the callback returns); make entities of other participants; not make one of its own
// participant (IllegalStateException at once: Fast DDS would wait for itself for ever).
// Ownership: the manager is shared by its subscriber, the reader listener and every handle, so
// a handle may be closed before, after or while its subscriber closes. The listener lives as
// long as the reader (Fast DDS does not wait for a running callback in set_listener).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fastdds/dds/core/status/StatusMask.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "dax/DaxException.h"
#include "dax/DdsListenerThread.h"
#include "dax/util/DaxUtil.h"
#include "dax/ps/DdsBasePubSub.h"
#include "dax/ps/DdsDataEvent.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/Subscription.h"
#include "dax/ps/dds/detail/DdsReaderTools.h"

namespace orv::dax::ps {

template <class T, class ST>
class DdsSubscriber;

enum class DdsSubscriptionKind { SYNC, LISTENER, NOTIFIER };

// The handle of one kind of subscription; DdsSubscription below.
template <class T, class ST, DdsSubscriptionKind Kind>
class DdsSubscriptionOfKind;
// Made by subscribe: its callback runs in poll.
template <class T, class ST>
using SyncDdsSubscription = DdsSubscriptionOfKind<T, ST, DdsSubscriptionKind::SYNC>;
// Made by subscribeAsync with a data-event callback: it runs on the listener thread.
template <class T, class ST>
using AsyncDdsSubscription = DdsSubscriptionOfKind<T, ST, DdsSubscriptionKind::LISTENER>;
// Made by subscribeAsync with a notifier: it runs on the listener thread.
template <class T, class ST>
using AsyncDdsSubscriptionNotifier = DdsSubscriptionOfKind<T, ST, DdsSubscriptionKind::NOTIFIER>;

template <class T, class ST>
class SubscriptionManager : public std::enable_shared_from_this<SubscriptionManager<T, ST>> {
 public:
  using Base = internal::DdsBasePubSub<T, ST>;
  using DdsType = typename ST::DdsType;
  using Listener = typename Subscriber<T>::Listener;
  using Notifier = typename Subscriber<T>::Notifier;

  struct SubscriptionInfo {
    std::string id;
    DataEventFilter<T> filter;
    Listener callback;
    bool closed = false;
  };
  struct NotifierSubscriptionInfo {
    std::string id;
    DataEventFilter<T> filter;
    Notifier notifier;
    bool closed = false;
  };

  // The reader's listener: forwards to the manager while it is attached.
  class SubscriptionReaderListener : public eprosima::fastdds::dds::DataReaderListener {
   public:
    explicit SubscriptionReaderListener(std::shared_ptr<SubscriptionManager> manager)
        : m_logger(log4cplus::Logger::getInstance("daxDdsSubscriptionReaderListener")), m_manager(std::move(manager)) {}

    void on_data_available(eprosima::fastdds::dds::DataReader* /*reader*/) override {
      // A share of its own: the dispatch outlives this listener if a callback lets go of the reader.
      const std::shared_ptr<SubscriptionManager> manager = m_manager;
      manager->dispatch();
    }

    void on_requested_deadline_missed(eprosima::fastdds::dds::DataReader* /*reader*/,
                                      const eprosima::fastdds::dds::RequestedDeadlineMissedStatus& /*s*/) override {
      LOG4CPLUS_WARN(m_logger, "on_requested_deadline_missed");
    }

    void on_requested_incompatible_qos(eprosima::fastdds::dds::DataReader* /*reader*/,
                                       const eprosima::fastdds::dds::RequestedIncompatibleQosStatus& /*s*/) override {
      LOG4CPLUS_WARN(m_logger, "Requested incompatible QoS ");
    }

   private:
    log4cplus::Logger m_logger;
    std::shared_ptr<SubscriptionManager> m_manager;
  };

  // drops counts the samples of the reader that did not decode.
  SubscriptionManager(std::shared_ptr<eprosima::fastdds::dds::DomainParticipant> participant,
                      eprosima::fastdds::dds::DataReader& reader, Subscriber<T>& subscriber, const Base& base,
                      std::shared_ptr<dds::detail::DecodeDrops> drops)
      : m_logger(log4cplus::Logger::getInstance("daxDdsSubscriptionManager")),
        m_participant(std::move(participant)),
        m_subscriber(subscriber),
        m_base(base),
        m_reader(reader),
        m_drops(std::move(drops)),
        m_asyncBatch(reader) {}

  // Installs the listener on the reader; the result must live as long as the reader.
  std::shared_ptr<eprosima::fastdds::dds::DataReaderListener> attach() {
    auto listener = std::make_shared<SubscriptionReaderListener>(this->shared_from_this());
    const auto code = m_reader.set_listener(listener.get(), eprosima::fastdds::dds::StatusMask::all());
    if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
      const std::string text = "Failed to attach a listener to the DDS reader code:" + dds::detail::codeText(code);
      LOG4CPLUS_ERROR(m_logger, text);
      throw_exception(std::runtime_error(text));
    }
    return listener;
  }

  // No new dispatch starts, a running one of another thread is waited for, and every
  // subscription is dropped; the handles only mark themselves closed afterwards.
  void detach() {
    const auto code = m_reader.set_listener(nullptr, eprosima::fastdds::dds::StatusMask::none());
    if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
      LOG4CPLUS_ERROR(m_logger, "errMsg:Failed to set listener to none code:" << code());
    }
    underLock(m_asyncMutex, m_asyncDispatcher, [this] {
      m_detached.store(true);
      std::lock_guard<std::mutex> filters(m_filterMutex);
      for (auto& [id, info] : m_listeners) info->closed = true;
      for (auto& [id, info] : m_notifiers) info->closed = true;
      if (!dispatching(m_asyncDispatcher)) {
        m_listeners.clear();
        m_notifiers.clear();
      }
    });
    underLock(m_syncMutex, m_syncDispatcher, [this] {
      std::lock_guard<std::mutex> filters(m_filterMutex);
      for (auto& [id, info] : m_syncs) info->closed = true;
      if (!dispatching(m_syncDispatcher)) m_syncs.clear();
    });
  }

  std::unique_ptr<Subscription> subscribe(const DataEventFilter<T>& filter, Listener callback,
                                          std::shared_ptr<DdsSubscriber<T, ST>> owner) {
    return add<SyncDdsSubscription<T, ST>>(m_syncMutex, m_syncDispatcher, filter, std::move(owner), [&](std::string id) {
      m_syncs.emplace(id, std::make_shared<SubscriptionInfo>(SubscriptionInfo{id, filter, std::move(callback)}));
    });
  }

  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Listener callback,
                                               std::shared_ptr<DdsSubscriber<T, ST>> owner) {
    return add<AsyncDdsSubscription<T, ST>>(m_asyncMutex, m_asyncDispatcher, filter, std::move(owner),
               [&](std::string id) {
                 m_listeners.emplace(id,
                                     std::make_shared<SubscriptionInfo>(SubscriptionInfo{id, filter, std::move(callback)}));
               });
  }

  std::unique_ptr<Subscription> subscribeAsyncWithNotifier(const DataEventFilter<T>& filter, Notifier notifier,
                                                           std::shared_ptr<DdsSubscriber<T, ST>> owner) {
    return add<AsyncDdsSubscriptionNotifier<T, ST>>(m_asyncMutex, m_asyncDispatcher, filter, std::move(owner),
               [&](std::string id) {
                 m_notifiers.emplace(
                     id, std::make_shared<NotifierSubscriptionInfo>(NotifierSubscriptionInfo{id, filter, std::move(notifier)}));
               });
  }

  void remove(DdsSubscriptionKind kind, const std::string& id) {
    if (kind == DdsSubscriptionKind::SYNC) {
      underLock(m_syncMutex, m_syncDispatcher, [&] { drop(m_syncs, id, dispatching(m_syncDispatcher)); });
    } else {
      underLock(m_asyncMutex, m_asyncDispatcher, [&] {
        const bool deferred = dispatching(m_asyncDispatcher);
        if (kind == DdsSubscriptionKind::LISTENER) {
          drop(m_listeners, id, deferred);
        } else {
          drop(m_notifiers, id, deferred);
        }
      });
    }
  }

  // Runs the synchronous subscriptions over one polled batch; their exceptions reach the caller.
  void dispatchSync(dds::detail::SampleBatch<DdsType>& batch) {
    std::lock_guard<std::mutex> lock(m_syncMutex);
    DispatchMark mark(*this, m_syncDispatcher, [this] { sweep(m_syncs); });
    for (auto& [id, info] : m_syncs) {
      for (int32_t i = 0; i < batch.size() && !info->closed; ++i) {
        const auto& sampleInfo = batch.info(i);
        if (!sampleInfo.valid_data || m_base.isQosExceeded(sampleInfo) ||
            !dds::matchesSubscriptionFilter(sampleInfo, info->filter)) {
          continue;
        }
        deliver(*info, std::make_shared<ST>(&batch.sample(i)), sampleInfo);
      }
    }
  }

  // The data-event rules (DdsDataEvent.h) under the names the manager gives them.
  static InstanceEvent createInstanceEventFrom(const eprosima::fastdds::dds::SampleInfo& info) {
    return dds::createInstanceEventFrom(info);
  }
  static bool matchInstanceEvent(const DdsType& /*sample*/, const eprosima::fastdds::dds::SampleInfo& info,
                                 const DataEventFilter<T>& filter) {
    return dds::matchInstanceEvent(info, filter);
  }
  static bool matchesSubscriptionFilter(const DdsType& /*sample*/, const eprosima::fastdds::dds::SampleInfo& info,
                                        const DataEventFilter<T>& filter) {
    return dds::matchesSubscriptionFilter(info, filter);
  }

  static bool intersects(const DataEventFilter<T>& a, const DataEventFilter<T>& b) {
    if (a.getInstance() && b.getInstance() && !a.getInstance()->keyEquals(*b.getInstance())) return false;
    if (a.getInstanceState() != ANY && b.getInstanceState() != ANY && a.getInstanceState() != b.getInstanceState()) {
      return false;
    }
    if (!a.getInstanceEvents().empty() && !b.getInstanceEvents().empty()) {
      bool shared = false;
      for (const InstanceEvent e : a.getInstanceEvents()) shared = shared || b.getInstanceEvents().count(e) > 0;
      if (!shared) return false;
    }
    return true;
  }

 private:
  // Marks this thread as the dispatcher of a kind for the scope; sweeps deferred removals at the end.
  class DispatchMark {
   public:
    DispatchMark(SubscriptionManager& manager, std::atomic<std::thread::id>& dispatcher,
                 std::function<void()> sweep)
        : m_manager(manager), m_dispatcher(dispatcher), m_sweep(std::move(sweep)) {
      m_dispatcher.store(std::this_thread::get_id());
    }
    ~DispatchMark() {
      m_dispatcher.store(std::thread::id());
      std::lock_guard<std::mutex> filters(m_manager.m_filterMutex);
      m_sweep();
    }

   private:
    SubscriptionManager& m_manager;
    std::atomic<std::thread::id>& m_dispatcher;
    std::function<void()> m_sweep;
  };

  static bool dispatching(const std::atomic<std::thread::id>& dispatcher) {
    return dispatcher.load() == std::this_thread::get_id();
  }

  // Runs f under mutex, unless this thread already holds it for a dispatch of that kind.
  template <class F>
  void underLock(std::mutex& mutex, const std::atomic<std::thread::id>& dispatcher, F&& f) {
    if (dispatching(dispatcher)) {
      f();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    f();
  }

  template <class Map>
  void drop(Map& map, const std::string& id, bool deferred) {
    std::lock_guard<std::mutex> filters(m_filterMutex);
    const auto it = map.find(id);
    if (it == map.end()) return;
    it->second->closed = true;
    if (!deferred) map.erase(it);
  }

  template <class Map>
  static void sweep(Map& map) {
    for (auto it = map.begin(); it != map.end();) it = it->second->closed ? map.erase(it) : std::next(it);
  }

  template <class Handle, class Insert>
  std::unique_ptr<Subscription> add(std::mutex& mutex, const std::atomic<std::thread::id>& dispatcher,
                                    const DataEventFilter<T>& filter, std::shared_ptr<DdsSubscriber<T, ST>> owner,
                                    Insert insert);

  void ensureUniqueFilter(const DataEventFilter<T>& filter) {
    bool clash = false;
    for (const auto& [id, info] : m_listeners) clash = clash || (!info->closed && intersects(filter, info->filter));
    for (const auto& [id, info] : m_notifiers) clash = clash || (!info->closed && intersects(filter, info->filter));
    for (const auto& [id, info] : m_syncs) clash = clash || (!info->closed && intersects(filter, info->filter));
    if (clash) {
      static const char* const kText = "Filter intersects with an already registered subscription";
      LOG4CPLUS_ERROR(m_logger, kText);
      throw_exception(std::runtime_error(kText));
    }
  }

  // The event's data borrows a sample: it is valid for the call only.
  void deliver(SubscriptionInfo& info, const std::shared_ptr<T>& data,
               const eprosima::fastdds::dds::SampleInfo& sampleInfo) {
    const DdsDataEvent<T> event(dds::detail::sourceSeconds(sampleInfo), true, data, info.filter.getInstanceState(),
                                dds::createInstanceEventFrom(sampleInfo));
    info.callback(m_subscriber, event);
  }

  template <class F>
  void guarded(const char* what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(m_logger, what << " raised: " << e.what());
    } catch (...) {
      LOG4CPLUS_ERROR(m_logger, what << " raised an unknown exception");
    }
  }

  // One data-available notification: notifiers first, then listeners.
  void dispatch() {
    // Entities of this participant are made and deleted differently from here on (DdsListenerThread.h).
    const orv::dax::dds::ListenerScope onListener(*m_participant);
    std::lock_guard<std::mutex> lock(m_asyncMutex);
    if (m_detached.load()) return;
    DispatchMark mark(*this, m_asyncDispatcher, [this] {
      sweep(m_listeners);
      sweep(m_notifiers);
    });
    if (!m_notifiers.empty()) dispatchToNotifiers();
    if (!m_listeners.empty()) dispatchToListeners();
  }

  void dispatchToNotifiers() {
    std::vector<std::shared_ptr<NotifierSubscriptionInfo>> due;
    {
      auto& batch = m_asyncBatch;
      const auto code = batch.read(eprosima::fastdds::dds::LENGTH_UNLIMITED, eprosima::fastdds::dds::ANY_INSTANCE_STATE);
      m_drops->add(batch.dropped());
      if (code == eprosima::fastrtps::types::ReturnCode_t::RETCODE_NO_DATA) return;
      if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
        LOG4CPLUS_ERROR(m_logger,
                        "errMsg:Subscription manager failed to read data when dispatching to notifiers code:" << code());
        return;
      }
      for (auto& [id, info] : m_notifiers) {
        for (int32_t i = 0; i < batch.size(); ++i) {
          if (dds::matchesSubscriptionFilter(batch.info(i), info->filter)) {
            due.push_back(info);
            break;
          }
        }
      }
    }
    // Called after the read, so a notifier may take the samples it was told about.
    for (const auto& info : due) {
      if (info->closed || m_detached.load()) continue;
      guarded("Notifier", [&] { info->notifier(m_subscriber); });
    }
  }

  // Takes every waiting sample, whatever its sample state, and offers each to every listener
  // through the dispatch's own sample, which one entity views for the manager's life.
  void dispatchToListeners() {
    auto& batch = m_asyncBatch;
    for (;;) {
      const auto code = batch.take(eprosima::fastdds::dds::LENGTH_UNLIMITED);
      m_drops->add(batch.dropped());
      if (code != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) return;
      for (int32_t i = 0; i < batch.size(); ++i) {
        const auto& sampleInfo = batch.info(i);
        if (!sampleInfo.valid_data) continue;
        bool copied = false;
        for (auto& entry : m_listeners) {
          auto& info = entry.second;
          if (info->closed || m_detached.load()) continue;
          if (m_base.isQosExceeded(sampleInfo) || !dds::matchesSubscriptionFilter(sampleInfo, info->filter)) continue;
          if (!copied) m_dispatchSample = batch.sample(i);
          copied = true;
          guarded("Subscription callback", [&] { deliver(*info, m_dispatchEntity, sampleInfo); });
        }
      }
      if (m_detached.load()) return;
    }
  }

  log4cplus::Logger m_logger;
  std::shared_ptr<eprosima::fastdds::dds::DomainParticipant> m_participant;
  Subscriber<T>& m_subscriber;
  const Base& m_base;
  eprosima::fastdds::dds::DataReader& m_reader;
  std::shared_ptr<dds::detail::DecodeDrops> m_drops;
  std::atomic<bool> m_detached{false};
  std::mutex m_asyncMutex;
  std::atomic<std::thread::id> m_asyncDispatcher{};
  dds::detail::SampleBatch<DdsType> m_asyncBatch;  // used under the asynchronous mutex
  DdsType m_dispatchSample;
  std::shared_ptr<T> m_dispatchEntity = std::make_shared<ST>(&m_dispatchSample);
  std::map<std::string, std::shared_ptr<SubscriptionInfo>> m_listeners;
  std::map<std::string, std::shared_ptr<NotifierSubscriptionInfo>> m_notifiers;
  std::mutex m_syncMutex;
  std::atomic<std::thread::id> m_syncDispatcher{};
  std::map<std::string, std::shared_ptr<SubscriptionInfo>> m_syncs;
  std::mutex m_filterMutex;
};

// A subscription handle; closing it, or destroying it, ends the subscription. It keeps its
// subscriber object alive, not the subscriber's open state. One class per kind: the names
// SyncDdsSubscription, AsyncDdsSubscription and AsyncDdsSubscriptionNotifier above.
template <class T, class ST>
class DdsSubscription : public Subscription {
 public:
  ~DdsSubscription() override { close(); }

  void close() override {
    if (m_closed.exchange(true)) return;
    m_manager->remove(m_kind, m_id);
  }

 protected:
  DdsSubscription(DdsSubscriptionKind kind, std::string id, std::shared_ptr<DdsSubscriber<T, ST>> owner,
                  std::shared_ptr<SubscriptionManager<T, ST>> manager)
      : m_kind(kind), m_id(std::move(id)), m_owner(std::move(owner)), m_manager(std::move(manager)) {}

 private:
  DdsSubscriptionKind m_kind;
  std::string m_id;
  std::shared_ptr<DdsSubscriber<T, ST>> m_owner;
  std::shared_ptr<SubscriptionManager<T, ST>> m_manager;
  std::atomic<bool> m_closed{false};
};

template <class T, class ST, DdsSubscriptionKind Kind>
class DdsSubscriptionOfKind : public DdsSubscription<T, ST> {
 public:
  DdsSubscriptionOfKind(std::string id, std::shared_ptr<DdsSubscriber<T, ST>> owner,
                        std::shared_ptr<SubscriptionManager<T, ST>> manager)
      : DdsSubscription<T, ST>(Kind, std::move(id), std::move(owner), std::move(manager)) {}
};

template <class T, class ST>
template <class Handle, class Insert>
std::unique_ptr<Subscription> SubscriptionManager<T, ST>::add(std::mutex& mutex,
                                                              const std::atomic<std::thread::id>& dispatcher,
                                                              const DataEventFilter<T>& filter,
                                                              std::shared_ptr<DdsSubscriber<T, ST>> owner,
                                                              Insert insert) {
  if (dispatching(dispatcher)) {
    static const char* const kText = "Subscription registered from a callback of its own kind";
    LOG4CPLUS_ERROR(m_logger, kText);
    throw_exception(IllegalStateException(kText));
  }
  std::lock_guard<std::mutex> lock(mutex);
  std::string id;
  {
    std::lock_guard<std::mutex> filters(m_filterMutex);
    ensureUniqueFilter(filter);
    id = util::newUUID();
    insert(id);
  }
  return std::make_unique<Handle>(std::move(id), std::move(owner), this->shared_from_this());
}

}  // namespace orv::dax::ps
