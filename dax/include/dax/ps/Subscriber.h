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
