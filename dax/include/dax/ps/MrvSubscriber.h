// The most-recent-value subscriber of one topic: keeps the newest sample of every instance,
// which readMostRecent returns without consuming it.
//
// Waits: readMostRecent may sleep up to its timeout on the caller's thread (the queued
// implementation always sleeps the full timeout, then returns what it holds at that moment;
// empty when nothing has arrived); close never waits for the user.
// Throws (the DaxException family, DaxException.h): DaxException "negative timeout given to Mrv
// subscriber readMostRecent"; IllegalStateException after close ("ZpbMrvSubscriber already
// closed" in the queued implementation). A second close raises nothing.
// Threads: any thread may call both operations; samples are stored on the binding's
// delivering thread, which no user code runs on.
// Ownership: the caller owns the subscriber; the samples returned are shared, not copied.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

namespace orv {
namespace dax {
namespace ps {

// Reads the most recent sample of every instance without consuming it.
template <class T>
class MrvSubscriber {
 public:
  virtual void close() = 0;
  virtual std::vector<std::shared_ptr<T>> readMostRecent(const std::chrono::milliseconds& timeout) = 0;
  virtual ~MrvSubscriber() = default;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
