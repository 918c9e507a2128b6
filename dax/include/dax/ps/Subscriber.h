// The queued subscriber of one topic as its user sees it: samples wait in the subscriber until
// read, polled or handed to a callback.
//
// Waits: read, readInstance, loanedRead and loanedReadInstance never wait (null or empty when
// nothing waits); readDataEvents and poll wait up to their timeout for matching events; close
// may wait for a callback that runs on another thread; subscribe, subscribeAsync and closing a
// Subscription wait for the subscriber's lock, which a running callback holds.
// Throws (the DaxException family, DaxException.h): DaxException for a negative timeout, before
// anything is waited for; IllegalStateException after close (a second close raises nothing),
// for an instance, filter or destination of another binding's class, and for a call a
// callback makes on its own subscriber where waiting would deadlock; the bindings' messages
// are theirs.
// Threads: any thread may call every operation. Callbacks of subscribe run inside poll, on the
// polling thread; listeners and notifiers of subscribeAsync run on the binding's delivering
// thread (ZPB: the poller thread; DDS: the reader's listener thread; OPC UA: a thread of the
// client, see OpcUaDataReaders.h), and for events already waiting when they are registered, at once on
// the registering thread. A listener's or notifier's exception is caught and logged at ERROR,
// and the subscription stays (DDS: one raised inside poll ends poll and reaches its caller).
// Ownership: the caller owns the subscriber and every Subscription; destroying a Subscription
// closes it, after which its callback is not called again. Samples are shared: a sample stays
// valid as long as a shared pointer holds it; every loan is closed by its receiver.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "dax/ps/DataEntityFactory.h"
#include "dax/ps/DataEvent.h"
#include "dax/ps/DataEventFilter.h"
#include "dax/ps/LoanedDataEntity.h"
#include "dax/ps/Subscription.h"

namespace orv {
namespace dax {
namespace ps {

template <class T>
class Subscriber : public virtual DataEntityFactory<T> {
 public:
  using Listener = std::function<void(Subscriber<T>&, const DataEvent<T>&)>;
  using Notifier = std::function<void(Subscriber<T>&)>;

  std::shared_ptr<T> createDataEntity() override = 0;
  ~Subscriber() override = default;
  virtual void close() = 0;
  // Takes up to maxCount waiting samples (0: all), oldest first, without waiting.
  virtual std::vector<std::shared_ptr<T>> read(size_t maxCount) = 0;
  virtual std::shared_ptr<T> readInstance(const T& instance) = 0;
  virtual bool readInstance(const T& instance, T& out) = 0;
  // Null when nothing waits.
  virtual std::shared_ptr<LoanedDataEntity<T>> loanedRead() = 0;
  virtual std::shared_ptr<LoanedDataEntity<T>> loanedReadInstance(const T& instance) = 0;
  // Appends matching events to events, waiting up to timeout; answers how many.
  virtual size_t readDataEvents(const DataEventFilter<T>& filter, std::vector<std::shared_ptr<DataEvent<T>>>& events,
                                size_t maxCount, const std::chrono::milliseconds& timeout) = 0;
  // The listener runs inside poll, on the polling thread.
  virtual std::unique_ptr<Subscription> subscribe(const DataEventFilter<T>& filter, Listener listener) = 0;
  virtual size_t poll(size_t maxCount, const std::chrono::milliseconds& timeout) = 0;
  // The listener runs on the binding's delivering thread.
  virtual std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Listener listener) = 0;
  virtual std::unique_ptr<Subscription> subscribeAsync(const DataEventFilter<T>& filter, Notifier notifier) = 0;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
