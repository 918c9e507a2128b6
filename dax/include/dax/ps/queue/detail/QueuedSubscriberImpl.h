// The middleware-neutral subscriber queue: a binding hands samples in with newData, users read,
// poll and subscribe through the Subscriber interface.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dax/DaxException.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/qos/QoS.h"
#include "dax/ps/queue/DataEventImpl.h"
#include "dax/ps/queue/InstanceQueue.h"
#include "dax/ps/queue/NoopLoanedDataEntityImpl.h"
#include "dax/ps/queue/detail/AsyncSubscriptionPredicates.h"
#include "dax/ps/queue/detail/DataEventPredicate.h"
#include "dax/ps/queue/detail/HeldQueueLocks.h"
#include "dax/ps/queue/detail/PollPredicates.h"
#include "dax/ps/queue/detail/QueuedSubscription.h"
#include "dax/ps/queue/detail/ReadEventsPredicates.h"
#include "dax/ps/queue/detail/STHash.h"
#include "dax/ps/queue/detail/Services.h"
#include "dax/ps/queue/detail/SubscriptionTable.h"
#include "dax/ps/queue/detail/TimeArithmetic.h"
#include "dax/ps/queue/detail/obtainImpl.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

// Raised when a callback that runs under the queue lock calls back into its own subscriber.
inline constexpr const char* kReentrantCallText = "Subscriber operation called from its own callback";

// Queues incoming samples and hands them out through the Subscriber calls. Every sample a binding
// hands to newData is offered first to the registered predicates (waiting reads, waiting polls,
// async subscriptions), and is queued only if none takes it. Queued events sit in one global FIFO
// and, for keyed topics, also in a per-instance queue. read, readInstance, poll and readDataEvents
// take events from those queues. The queue mutex is always taken before the predicate mutex, and a
// callback that runs under the queue lock cannot call back in through QueueLock.
template <class T, class ST>
class QueuedSubscriberImpl : public Subscriber<T>, public std::enable_shared_from_this<QueuedSubscriberImpl<T, ST>> {
 public:
  using Listener = typename Subscriber<T>::Listener;
  using Notifier = typename Subscriber<T>::Notifier;
  using Event = DataEventImpl<T, ST>;
  using EventQueue = std::list<std::shared_ptr<Event>>;
  using Instance = InstanceQueue<T, ST>;
  using Predicate = DataEventPredicate<T, ST>;
  using PredicateTable = std::map<std::string, std::shared_ptr<Predicate>>;
  using InstanceTable =
      std::unordered_map<std::shared_ptr<T>, std::shared_ptr<Instance>, STHash<T, ST>, STEqual<T, ST>>;

  QueuedSubscriberImpl() : QueuedSubscriberImpl(Services{}) {}
  // m_instances starts with a single bucket; with a maximum load factor of 1.0 the table rehashes
  // as soon as it holds more instances than buckets.
  explicit QueuedSubscriberImpl(Services services) : m_instances(1), m_services(std::move(services)) {
    m_instances.max_load_factor(1.0);
  }
  QueuedSubscriberImpl(const QueuedSubscriberImpl&) = delete;
  QueuedSubscriberImpl& operator=(const QueuedSubscriberImpl&) = delete;

  std::shared_ptr<T> createDataEntity() override {
    stateCheck();
    // The entity comes from createDataEntityImpl<ST>, so it has the middleware type that
    // obtainImpl and copyInto expect.
    return std::shared_ptr<T>(createDataEntityImpl<ST>());
  }

  ~QueuedSubscriberImpl() override = default;

  // Only sets the flag; queued events and registered predicates stay, but every later call that
  // starts with stateCheck throws.
  void close() override {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_closed = true;
  }

  std::vector<std::shared_ptr<T>> read(size_t n) override {
    stateCheck();
    QueueLock lock(*this);
    // Expired events are dropped before counting, so m never includes events older than the
    // deadline.
    purge(m_services.currentTimeMillis());
    size_t m = m_queue.size();
    // n == 0 means all queued events; otherwise at most n, e.g. n = 3 with 5 queued gives m = 3.
    if (n != 0) m = std::min(m, n);
    std::vector<std::shared_ptr<T>> samples;
    if (m == 0) return samples;
    samples.reserve(m);
    // An event without valid data is removed but not returned, and the loop goes on. With m = 3
    // and the second event invalid, four events leave the queue and three samples come back,
    // unless the queue runs dry first.
    while (!m_queue.empty() && samples.size() < m) {
      auto event = m_queue.front();
      removeEvent(m_queue.begin());
      if (event->hasValidData()) samples.push_back(event->getData());
    }
    return samples;
  }

  std::shared_ptr<T> readInstance(const T& instance) override {
    stateCheck();
    QueueLock lock(*this);
    purge(m_services.currentTimeMillis());
    const ST& impl = obtainImpl<T, ST>(instance);
    // Keyless samples never enter m_instances, so an empty table means no instance can match.
    if (m_instances.empty()) return nullptr;  // keyless topics: no clone of a whole sample for nothing
    // The table is keyed by shared_ptr<T> and hashed by STHash/STEqual on the key, so the lookup
    // needs a clone of the instance's key as a shared_ptr.
    const std::shared_ptr<T> key = impl.clone();
    auto found = m_instances.find(key);
    if (found == m_instances.end()) return nullptr;
    auto queue = found->second;
    std::shared_ptr<T> data;
    auto& events = queue->events();
    // Each pass unlinks the front event from the global queue through its stored iterator and from
    // its instance queue. Invalid events ahead of the first valid one are discarded on the way.
    while (!events.empty() && !data) {
      auto event = events.front();
      if (event->queuePosition()) m_queue.erase(*event->queuePosition());
      event->clearQueuePosition();
      event->removeFromInstanceQueue();
      if (event->hasValidData()) data = event->getData();
    }
    // An instance whose queue has emptied leaves the table, so a later read of the same key
    // returns nullptr until a new sample for it arrives.
    if (queue->events().empty()) m_instances.erase(found);
    return data;
  }

  bool readInstance(const T& instance, T& out) override {
    auto data = readInstance(instance);
    if (!data) return false;
    // out must really be an ST; only then can copyInto write the sample into it.
    ST* target = dynamic_cast<ST*>(&out);
    if (target == nullptr) {
      orv::dax::throw_exception(
          orv::dax::IllegalStateException("data type for instance or value is incorrect. Not a DDS supported type"));
    }
    copyInto<T, ST>(*target, *data);
    return true;
  }

  std::shared_ptr<LoanedDataEntity<T>> loanedRead() override {
    auto samples = read(1);
    if (samples.empty()) return nullptr;
    // The sample is already out of the queue and owned by the caller, so the loan's close has
    // nothing to give back.
    return std::make_shared<NoopLoanedDataEntityImpl<T, ST>>(std::move(samples.front()));
  }

  std::shared_ptr<LoanedDataEntity<T>> loanedReadInstance(const T& instance) override {
    auto data = readInstance(instance);
    if (!data) return nullptr;
    return std::make_shared<NoopLoanedDataEntityImpl<T, ST>>(std::move(data));
  }

  size_t readDataEvents(const DataEventFilter<T>& filter, std::vector<std::shared_ptr<DataEvent<T>>>& out, size_t n,
                        const std::chrono::milliseconds& timeout) override {
    stateCheck();
    if (timeout.count() < 0) {
      orv::dax::throw_exception(orv::dax::DaxException("negative timeout given to readDataEvents"));
    }
    auto wait = std::make_shared<ReadEventsWait>();
    QueueLock lock(*this);
    purge(m_services.currentTimeMillis());
    // First the events already queued are scanned, oldest first, under the queue lock; matches go
    // into out and are counted in wait->counter.
    DataEventPredicateReadEvents<T, ST> scan(&filter, &out, n, &wait->counter);
    internalReadQueue(scan);
    // No wait is needed when the scan alone reached n or the caller asked not to wait. For
    // example, n = 5 with 5 matches queued returns 5 here.
    if ((n != 0 && wait->counter.load() == n) || timeout.count() == 0) return wait->counter.load();

    // Otherwise a listener keeps collecting new matching events into the same out and the same
    // counter. With n = 5 and 2 found, it takes 3 more.
    auto listener = std::make_shared<DataEventPredicateReadEventsListener<T, ST>>(&filter, &out, n, wait);
    const std::string id = m_services.newUUID();
    registerPredicate(id, listener);
    // The lock is released before waiting so the delivering thread can run newData and reach the
    // listener.
    lock.unlock();
    // The listener writes into out and points at filter: it must leave the table on every path.
    PredicateRemoval removal(*this, id);
    const auto deadline = steadyDeadline(std::chrono::steady_clock::now(), timeout);
    {
      std::unique_lock<std::mutex> waitLock(wait->mutex);
      // The wait ends when the listener sets done or when the deadline passes; spurious wake-ups
      // are filtered by the predicate.
      wait->condition.wait_until(waitLock, deadline, [&] { return wait->done; });
    }
    // The listener is removed before counter is read, so no event is added to out after the count
    // is returned.
    removal.now();
    return wait->counter.load();
  }

  std::unique_ptr<Subscription> subscribe(const DataEventFilter<T>& filter, Listener callback) override {
    stateCheck();
    QueueLock lock(*this);
    filterCheck(filter);
    std::string id = m_services.newUUID();
    // Synchronous subscriptions live only in m_subscriptions and are never offered new data
    // directly; their callbacks run inside poll.
    m_subscriptions[id] = std::make_tuple(id, filter, std::move(callback));
    return std::make_unique<SyncQueuedSubscription<T, ST>>(std::move(id), this->shared_from_this());
  }

  size_t poll(size_t n, const std::chrono::milliseconds& timeout) override {
    // The start is taken before any check or lock, so time spent waiting for the queue lock counts
    // against the timeout.
    const auto start = std::chrono::steady_clock::now();
    stateCheck();
    if (timeout.count() < 0) {
      orv::dax::throw_exception(orv::dax::DaxException("negative timeout given to poll"));
    }
    QueueLock lock(*this);
    purge(m_services.currentTimeMillis());
    std::atomic<uint64_t> scanned{0};
    // The scan runs each matching subscription's callback on this thread while the queue lock is
    // held; a callback that calls a locking operation on this subscriber gets kReentrantCallText.
    DataEventPredicatePoll<T, ST> scan(n, &scanned, &m_subscriptions, *this);
    internalReadQueue(scan);
    uint64_t ran = scanned.load();
    if ((n != 0 && ran == n) || timeout.count() == 0) return ran;

    auto wait = std::make_shared<PollWait<T>>();
    // The listener continues the scan's count. For example, with n = 3 and one callback run by the
    // scan, the listener returns CONSUMED_DONE once it has taken two more events.
    wait->taken = ran;
    auto listener = std::make_shared<DataEventPredicatePollListener<T, ST>>(n, &m_subscriptions, *this, wait);
    const std::string id = m_services.newUUID();
    registerPredicate(id, listener);
    lock.unlock();
    PredicateRemoval removal(*this, id);

    const auto deadline = steadyDeadline(start, timeout);
    while (n == 0 || ran < n) {
      // Less than 1 ms left counts as expired, so the loop does not spin on a wait that cannot
      // block.
      if (deadline - std::chrono::steady_clock::now() < std::chrono::milliseconds(1)) break;
      typename PollWait<T>::Entry entry;
      {
        std::unique_lock<std::mutex> waitLock(wait->mutex);
        // A timed-out wait goes back to the loop head, where the deadline test ends the loop.
        if (!wait->condition.wait_until(waitLock, deadline, [&] { return !wait->pending.empty(); })) continue;
        entry = std::move(wait->pending.front());
        wait->pending.pop_front();
      }
      // Callbacks collected by the listener run here, outside the queue lock, one entry at a time.
      runCallback(entry);
      ++ran;
    }
    // Events the listener took are gone from the queue: run them rather than lose them.
    removal.now();
    // Events the listener took are counted against n like the others; the drain stops at n or when
    // pending is empty.
    while (n == 0 || ran < n) {
      typename PollWait<T>::Entry entry;
      {
        std::lock_guard<std::mutex> waitLock(wait->mutex);
        if (wait->pending.empty()) break;
        entry = std::move(wait->pending.front());
        wait->pending.pop_front();
      }
      runCallback(entry);
      ++ran;
    }
    return ran;
  }

  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Listener listener) override {
    stateCheck();
    // The predicate is built before taking the queue lock; only the scan and registration in
    // asyncSubscriptionInternal run under it.
    std::shared_ptr<Predicate> predicate =
        std::make_shared<DataEventPredicateAsyncSubscriptionListener<T, ST>>(filter, std::move(listener), *this);
    QueueLock lock(*this);
    return asyncSubscriptionInternal(filter, predicate);
  }

  std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Notifier notifier) override {
    stateCheck();
    // Queue mutex first, as everywhere: the scan and the registration must not race the delivering thread.
    QueueLock lock(*this);
    // The predicate mutex is held together with the queue mutex, so offerToPredicates cannot run
    // while the queued events are scanned and the predicate is registered.
    std::lock_guard<std::mutex> predicateLock(m_predicateMutex);
    std::shared_ptr<Predicate> predicate =
        std::make_shared<DataEventPredicateAsyncSubscriptionNotifier<T, ST>>(filter, std::move(notifier), *this);
    return asyncSubscriptionInternal(filter, predicate);
  }

  // Binding side.

  void initQos(const std::vector<std::shared_ptr<qos::QoS>>& qosList) {
    m_latency = 0;
    m_deadline = 0;
    // Null entries are skipped; if the list holds several Latency or Deadline entries, the last of
    // each kind wins.
    for (const auto& entry : qosList) {
      if (!entry) continue;
      if (auto latency = std::dynamic_pointer_cast<qos::Latency>(entry)) m_latency = latency->getDuration().count();
      if (auto deadline = std::dynamic_pointer_cast<qos::Deadline>(entry)) {
        m_deadline = deadline->getDuration().count();
      }
    }
    // Expiry needs both limits. For example, latency 100 and deadline 500 give an expiry period of
    // 600 ms after the sample time; if either limit is 0, the period is 0.
    m_expiryPeriod = (m_latency != 0 && m_deadline != 0) ? saturatingAdd(m_latency, m_deadline) : 0;
  }

  // One sample (may be null) or notification; alive nonzero: the source is alive; now: ms since 1970.
  // A binding that reuses samples passes them with a deleter that takes them back.
  void newData(std::shared_ptr<T> sample, double sourceTimestamp, long alive, long now) {
    QueueLock lock(*this);
    intake(std::move(sample), sourceTimestamp, alive, now);
  }

  // Samples received together, in order, under one hold of the queue lock. A sample whose
  // intake raises is lost alone: failed(const std::exception&) hears of it and the others go on.
  struct Incoming {
    std::shared_ptr<T> sample;
    double sourceTimestamp;
  };
  template <class Failed>
  void newData(std::vector<Incoming>& samples, long alive, long now, Failed&& failed) {
    QueueLock lock(*this);
    // Samples are taken in vector order and moved out of the vector. Exceptions not derived from
    // std::exception are not caught here, so they end the batch.
    for (Incoming& incoming : samples) {
      try {
        intake(std::move(incoming.sample), incoming.sourceTimestamp, alive, now);
      } catch (const std::exception& e) {
        failed(e);
      }
    }
  }

  int64_t currentTimeMillis() const { return m_services.currentTimeMillis(); }

  // Limits as set by initQos, in ms; 0 = none.
  int64_t latencyLimit() const { return m_latency; }
  int64_t deadlineLimit() const { return m_deadline; }
  int64_t keylessExpiryTime() const { return m_keylessExpiryTime.load(); }

  // Used by the subscription handles; safe from a callback that runs under the queue lock.
  void removeSubscription(const std::string& id) {
    // A callback running under this engine's queue lock already holds the mutex; underQueueLock
    // then runs the erase directly instead of locking again.
    underQueueLock([&] { eraseSubscription(id); });
  }

  void removePredicate(const std::string& id) {
    underQueueLock([&] { erasePredicate(id); });
  }

 private:
  // Runs `f` under the queue lock, taking it unless this thread already holds it.
  template <class F>
  void underQueueLock(F&& f) {
    if (HeldQueueLocks::holds(this)) {
      f();
      return;
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
    f();
  }

  // One sample or notification; the caller holds the queue lock.
  void intake(std::shared_ptr<T> sample, double sourceTimestamp, long alive, long now) {
    sourceTimestamp = sanitizeSourceTimestamp(sourceTimestamp);
    // Keyed samples drop this state later; their instance state is left unset in the event.
    std::optional<InstanceState> state = alive != 0 ? ALIVE : NOT_ALIVE;
    // For keyless data, CREATED versus UPDATED depends only on whether any sample arrived since
    // the last dispose: m_lastSampleTime is 0 after a dispose or before the first sample.
    InstanceEvent event = alive != 0 ? (m_lastSampleTime != 0 ? UPDATED : CREATED) : REMOVED;

    // A null sample with alive == 0 disposes everything. For keyless data, one REMOVED event is
    // queued, and only if a sample was seen. For keyed data, each instance is marked not alive and
    // gets a REMOVED event carrying a clone of its key.
    if (!sample && alive == 0) {
      if (m_instances.empty()) {
        if (m_lastSampleTime != 0) {
          addToQueue(nullptr, 0.0, false, NOT_ALIVE, REMOVED, nullptr, now);
        }
      } else {
        for (auto& entry : m_instances) {
          entry.second->setAlive(0);
          addToQueue(entry.second->key().cloneKey(), 0.0, false, std::nullopt, REMOVED, entry.second, now);
        }
      }
      m_lastSampleTime = 0;
      m_keylessExpiryTime = 0;
      return;
    }
    if (!sample) {
      // A null sample from a live source becomes an event marked valid but with no data and no
      // instance.
      addToQueue(nullptr, sourceTimestamp, true, state, event, nullptr, now);
      return;
    }

    std::shared_ptr<Instance> instance;
    if (sample->hasKey()) {
      state.reset();
      auto found = m_instances.find(sample);
      if (found != m_instances.end()) {
        instance = found->second;
        const long old = instance->alive();
        instance->setAlive(alive);
        // Only an instance whose previous alive value was exactly 1 yields UPDATED; any other
        // nonzero previous value yields CREATED again.
        event = alive != 0 ? (old == 1 ? UPDATED : CREATED) : REMOVED;
      } else {
        instance = std::make_shared<Instance>(m_instanceCapacity, alive, sample->cloneKey());
        // The table keeps its own key clone, separate from the instance's, so later changes to the
        // sample do not change the stored key.
        m_instances.emplace(sample->cloneKey(), instance);
        event = alive != 0 ? CREATED : REMOVED;
      }
    }

    const int64_t sampleTime = orv::dax::util::timestampFromDouble(sourceTimestamp);
    // m_lastSampleTime is updated before the latency and deadline tests, so a dropped sample still
    // makes the next keyless sample UPDATED.
    m_lastSampleTime = sampleTime;
    // Latency drop: with latency 100, now 1000 and sample time 850, 150 > 100, so the sample is
    // not queued; the keyed instance may still have been created above.
    if (m_latency != 0 && saturatingSub(now, sampleTime) > m_latency) return;
    // Deadline drop: with deadline 500 and sample time 400, any now after 900 discards the sample.
    if (m_deadline != 0 && now > saturatingAdd(sampleTime, m_deadline)) return;
    if (m_expiryPeriod > 0) {
      const int64_t expiry = saturatingAdd(sampleTime, m_expiryPeriod);
      if (instance) {
        instance->setExpiryTime(expiry);
      } else {
        // Keyless data keeps one expiry for the whole topic, stored atomically so
        // keylessExpiryTime can read it without the queue lock.
        m_keylessExpiryTime = expiry;
      }
    }
    addToQueue(std::move(sample), sourceTimestamp, true, state, event, instance, now);
  }

  // The queue mutex, marked as held by this thread so that re-entrant calls are refused.
  class QueueLock {
   public:
    explicit QueueLock(QueuedSubscriberImpl& engine) : m_engine(engine) {
      // The thread-local HeldQueueLocks list says whether this thread already holds this engine's
      // mutex; locking again would deadlock, so the call throws instead.
      if (HeldQueueLocks::holds(&m_engine)) {
        orv::dax::throw_exception(orv::dax::IllegalStateException(kReentrantCallText));
      }
      lock();
    }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;
    ~QueueLock() {
      if (m_locked) unlock();
    }
    void lock() {
      m_engine.m_queueMutex.lock();
      HeldQueueLocks::add(&m_engine);
      m_locked = true;
    }
    void unlock() {
      // The thread is unmarked before the mutex is released, and pending wake-ups are flushed only
      // after both.
      HeldQueueLocks::remove(&m_engine);
      m_engine.m_queueMutex.unlock();
      m_locked = false;
      PendingWakeUps::flush();
    }

   private:
    QueuedSubscriberImpl& m_engine;
    bool m_locked = false;
  };

  // Takes a waiting operation's listener out of the predicate table when the operation ends.
  class PredicateRemoval {
   public:
    PredicateRemoval(QueuedSubscriberImpl& engine, std::string id) : m_engine(engine), m_id(std::move(id)) {}
    PredicateRemoval(const PredicateRemoval&) = delete;
    PredicateRemoval& operator=(const PredicateRemoval&) = delete;
    ~PredicateRemoval() { now(); }
    void now() {
      if (m_done) return;
      m_done = true;
      // This takes the raw mutex without marking the thread, so it is meant for threads that do
      // not hold the queue lock. Both waiting operations call now() after unlocking.
      std::lock_guard<std::mutex> lock(m_engine.m_queueMutex);
      m_engine.erasePredicate(m_id);
    }

   private:
    QueuedSubscriberImpl& m_engine;
    std::string m_id;
    bool m_done = false;
  };

  void stateCheck() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_closed) orv::dax::throw_exception(orv::dax::IllegalStateException("Subscriber already closed"));
  }

  void runCallback(typename PollWait<T>::Entry& entry) {
    try {
      entry.first(*this, *entry.second);
    } catch (...) {
      // a failing callback counts as run
    }
  }

  void registerPredicate(const std::string& id, std::shared_ptr<Predicate> predicate) {
    predicate->setRegisteredId(id);
    m_predicates[id] = std::move(predicate);
    ++m_predicateTableVersion;
  }

  void erasePredicate(const std::string& id) {
    // The version moves only when an entry really went away, so a walk in offerToPredicates keeps
    // its iterator when the erase did nothing.
    if (m_predicates.erase(id) != 0) ++m_predicateTableVersion;
  }

  void eraseSubscription(const std::string& id) { m_subscriptions.erase(id); }

  void filterCheck(const DataEventFilter<T>& filter) {
    // With no subscriptions and no predicates there is nothing to overlap, so even a match-all
    // filter is accepted.
    if (m_subscriptions.empty() && m_predicates.empty()) return;
    const std::set<InstanceEvent> all{CREATED, UPDATED, REMOVED};
    // Once anything is registered, a filter with no instance, state ANY and all three events is
    // refused.
    if (!filter.getInstance() && filter.getInstanceState() == ANY && filter.getInstanceEvents() == all) {
      throw std::runtime_error("filter intersection");
    }
    for (const auto& entry : m_subscriptions) {
      if (intersects(filter, std::get<1>(entry.second))) throw std::runtime_error("filter intersection");
    }
    for (const auto& entry : m_predicates) {
      auto other = entry.second->getFilter();
      if (other && intersects(filter, *other)) throw std::runtime_error("filter intersection");
    }
  }

  // Two filters overlap only if they overlap on all three axes. For example, {key A, ALIVE,
  // {CREATED}} and {no key, ANY, {CREATED, REMOVED}} overlap on all three axes, so they intersect.
  static bool intersects(const DataEventFilter<T>& a, const DataEventFilter<T>& b) {
    const bool instances = !a.getInstance() || !b.getInstance() ||
                           obtainImpl<T, ST>(*a.getInstance()).keyEquals(*b.getInstance());
    const bool states = a.getInstanceState() == ANY || b.getInstanceState() == ANY ||
                        a.getInstanceState() == b.getInstanceState();
    const auto& ea = a.getInstanceEvents();
    const auto& eb = b.getInstanceEvents();
    // An empty event set means any event, so it overlaps every other set.
    bool events = ea.empty() || eb.empty();
    for (auto e : ea) events = events || eb.count(e) != 0;
    return instances && states && events;
  }

  std::unique_ptr<Subscription> asyncSubscriptionInternal(const DataEventFilter<T>& filter,
                                                          std::shared_ptr<Predicate>& predicate) {
    std::string id = m_services.newUUID();
    filterCheck(filter);
    purge(m_services.currentTimeMillis());
    // A new async subscription first sees the queued backlog. A listener consumes every matching
    // queued event. A notifier fires once at the first match and leaves the events queued.
    internalReadQueue(*predicate);
    // Registration comes after the scan, so new samples reach the predicate only after the backlog
    // has been handled.
    registerPredicate(id, predicate);
    return std::make_unique<AsyncQueuedSubscription<T, ST>>(std::move(id), this->shared_from_this());
  }

  // Offers the queued events, oldest first, to one predicate; the caller holds the queue lock.
  void internalReadQueue(Predicate& predicate) {
    auto it = m_queue.begin();
    while (it != m_queue.end()) {
      const std::shared_ptr<DataEvent<T>> event = *it;
      switch (predicate.matchAndProcess(event)) {
        // NOTICED ends the scan and leaves the event queued. CONSUMED and CONSUMED_STOP remove it.
        // Every other code leaves it in place and moves to the next event.
        case NOTICED:
          return;
        case CONSUMED:
          it = removeEvent(it);
          break;
        case CONSUMED_STOP:
          removeEvent(it);
          return;
        default:
          ++it;
          break;
      }
    }
  }

  void addToQueue(std::shared_ptr<T> sample, double sourceTimestamp, bool valid, std::optional<InstanceState> state,
                  InstanceEvent event, std::shared_ptr<Instance> instance, long now) {
    auto dataEvent = std::make_shared<Event>(std::weak_ptr<Instance>(instance), sourceTimestamp, std::move(sample),
                                             valid, state, event);
    // An event taken by a predicate is never queued, so no later read sees it.
    if (!offerToPredicates(dataEvent)) return;
    purge(now);
    // When the global queue or the instance queue is full, the new event is dropped and the queued
    // ones are kept.
    if (static_cast<int64_t>(m_queue.size()) >= m_queueCapacity) return;
    if (instance && static_cast<int64_t>(instance->events().size()) >= instance->capacity()) return;
    // The stored iterator lets readInstance and removeEvent erase the event from the global list
    // without searching.
    dataEvent->setQueuePosition(m_queue.insert(m_queue.end(), dataEvent));
    if (instance) dataEvent->attachToInstance(instance, dataEvent);
  }

  // Answers whether the event still goes to the queue.
  bool offerToPredicates(const std::shared_ptr<Event>& dataEvent) {
    std::lock_guard<std::mutex> lock(m_predicateMutex);
    const std::shared_ptr<DataEvent<T>> offered = dataEvent;
    auto it = m_predicates.begin();
    while (it != m_predicates.end()) {
      // Held here: a callback may close this very subscription, which erases the table entry.
      const std::shared_ptr<Predicate> predicate = it->second;
      const uint64_t version = m_predicateTableVersion;
      const int code = predicate->matchAndProcess(offered);
      if (code == NOT_TAKEN) {
        // If the table changed during the call, the iterator may be dangling. The walk then
        // resumes after this predicate's id; the std::map is ordered by id, so no remaining
        // predicate is skipped or offered twice.
        it = version == m_predicateTableVersion ? std::next(it) : m_predicates.upper_bound(predicate->registeredId());
        continue;
      }
      // NOTICED stops the offer to any later predicate but still queues the event.
      if (code == NOTICED) return true;
      if (code == CONSUMED_DONE) {
        auto found = m_predicates.find(predicate->registeredId());
        // The entry is erased only if it still holds this predicate; an id that was reused or
        // already removed is left alone.
        if (found != m_predicates.end() && found->second == predicate) {
          m_predicates.erase(found);
          ++m_predicateTableVersion;
        }
      }
      return false;
    }
    return true;
  }

  // Drops queued events older than the deadline, from the front only.
  void purge(int64_t now) {
    if (m_deadline == 0) return;
    // The cutoff is now minus the deadline in timestamp form. For example, deadline 500 and now
    // 10000 give a cutoff of 9500 ms, and front events with older source timestamps are removed.
    const double cutoff = orv::dax::util::timestampToDouble(saturatingSub(now, m_deadline));
    while (!m_queue.empty() && cutoff > m_queue.front()->getSourceTimestamp()) removeEvent(m_queue.begin());
  }

  // Returns the iterator after the erased element, so internalReadQueue can keep walking.
  typename EventQueue::iterator removeEvent(typename EventQueue::iterator position) {
    const auto& event = *position;
    event->clearQueuePosition();
    event->removeFromInstanceQueue();
    return m_queue.erase(position);
  }

  // 2147483647 is the largest int32, so in practice neither the instance queues nor the global
  // queue is limited.
  int32_t m_instanceCapacity = 2147483647;
  int64_t m_latency = 0;
  int64_t m_deadline = 0;
  int64_t m_expiryPeriod = 0;
  // Zero means no sample since construction or since the last dispose notification.
  int64_t m_lastSampleTime = 0;
  std::atomic<int64_t> m_keylessExpiryTime{0};
  const int64_t m_queueCapacity = 2147483647;

  std::mutex m_stateMutex;
  bool m_closed = false;

  InstanceTable m_instances;
  // Guards m_instances, m_queue, m_subscriptions and, for registration and erasure, m_predicates.
  std::mutex m_queueMutex;
  EventQueue m_queue;

  std::mutex m_predicateMutex;
  PredicateTable m_predicates;
  // Bumped on every real insert or erase in m_predicates, so offerToPredicates can tell when a
  // callback changed the table.
  uint64_t m_predicateTableVersion = 0;
  SubscriptionTable<T> m_subscriptions;

  Services m_services;
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
