// How waiting reads and subscriptions are offered new and queued events.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "dax/ps/DataEvent.h"
#include "dax/ps/DataEventFilter.h"
#include "dax/ps/queue/detail/obtainImpl.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

// Results of matchAndProcess.
enum PredicateCode : int {
  NOT_TAKEN = 0,        // offer the event to the next predicate; a scan leaves it queued
  NOTICED = 1,          // the event stays queued; offer it to no one else
  CONSUMED = 2,         // the event is taken
  CONSUMED_STOP = 3,    // taken, and a scan ends here
  CONSUMED_DONE = 4,    // taken, and the predicate leaves the table
};

template <class T, class ST>
class DataEventPredicate {
 public:
  virtual std::unique_ptr<DataEventFilter<T>> getFilter() { return nullptr; }
  virtual int matchAndProcess(const std::shared_ptr<DataEvent<T>>& event) = 0;
  virtual ~DataEventPredicate() = default;

  bool matches(const DataEvent<T>& event, const DataEventFilter<T>& filter) const {
    if (filter.getInstance()) {
      if (!event.getData()) return false;
      if (!obtainImpl<T, ST>(*filter.getInstance()).keyEquals(*event.getData())) return false;
    }
    if (filter.getInstanceState() != ANY && event.getInstanceState() != filter.getInstanceState()) return false;
    const auto& events = filter.getInstanceEvents();
    if (!events.empty() && events.count(event.getInstanceEvent()) == 0) return false;
    return true;
  }

  // The key the engine registered this predicate under; lets it resume a walk of the table
  // after a callback closed subscriptions.
  const std::string& registeredId() const { return m_registeredId; }
  void setRegisteredId(std::string id) { m_registeredId = std::move(id); }

 private:
  std::string m_registeredId;
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
