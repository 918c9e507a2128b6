// Predicates of asynchronous subscriptions: they run on the delivering thread. What a listener
// or notifier raises goes to the standard error stream, one write a line: its text is part of
// the subscriber's contract, and a Python program has no log configuration that would show it.
#pragma once

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "dax/ps/Subscriber.h"
#include "dax/ps/queue/detail/DataEventPredicate.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {
namespace detail {

// Takes every matching event and hands it to the listener.
template <class T, class ST>
class DataEventPredicateAsyncSubscriptionListener : public DataEventPredicate<T, ST> {
 public:
  DataEventPredicateAsyncSubscriptionListener(const DataEventFilter<T>& filter,
                                              typename Subscriber<T>::Listener listener, Subscriber<T>& subscriber)
      : m_filter(filter), m_listener(std::move(listener)), m_subscriber(subscriber) {}

  int matchAndProcess(const std::shared_ptr<DataEvent<T>>& event) override {
    if (!this->matches(*event, m_filter)) return NOT_TAKEN;
    try {
      m_listener(m_subscriber, *event);
    } catch (const std::exception& e) {
      std::cerr << (std::string("Exception occured in listener: ") + e.what() + "\n") << std::flush;
    } catch (...) {
      std::cerr << "Exception occurred in listener \n" << std::flush;
    }
    return CONSUMED;
  }

 private:
  DataEventFilter<T> m_filter;
  typename Subscriber<T>::Listener m_listener;
  Subscriber<T>& m_subscriber;
};

// Tells the notifier that matching data waits; the event stays queued for a read.
template <class T, class ST>
class DataEventPredicateAsyncSubscriptionNotifier : public DataEventPredicate<T, ST> {
 public:
  DataEventPredicateAsyncSubscriptionNotifier(const DataEventFilter<T>& filter,
                                              typename Subscriber<T>::Notifier notifier, Subscriber<T>& subscriber)
      : m_filter(filter), m_notifier(std::move(notifier)), m_subscriber(subscriber) {}

  int matchAndProcess(const std::shared_ptr<DataEvent<T>>& event) override {
    if (!this->matches(*event, m_filter)) return NOT_TAKEN;
    // Whatever the notifier raises stays here: the event must not be lost on the delivering thread.
    try {
      m_notifier(m_subscriber);
    } catch (const std::exception& e) {
      std::cerr << (std::string("Exception occurred in notifier: ") + e.what() + "\n") << std::flush;
    } catch (...) {
      std::cerr << "Exception occurred in notifier \n" << std::flush;
    }
    return NOTICED;
  }

 private:
  DataEventFilter<T> m_filter;
  typename Subscriber<T>::Notifier m_notifier;
  Subscriber<T>& m_subscriber;
};

}  // namespace detail
}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
