// Registration handles: unregistration waits for a running callback of its own entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <dax/util/NotificationQueue.h>

using namespace std::chrono_literals;
using Queue = orv::dax::util::NotificationQueue<std::function<void()>>;

// Adding a callback marks the queue changed. takeChanged reports that flag once and then clears
// it. A snapshot entry keeps working only while its handle lives: after the reset, invoke returns
// false and does not call the callback.
TEST(NotificationQueue, RemovedEntriesAreNotCalled) {
  Queue q;
  int calls = 0;
  auto h = q.add([&] { ++calls; });
  auto entries = q.snapshot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(q.takeChanged());
  EXPECT_FALSE(q.takeChanged());
  EXPECT_TRUE(q.invoke(entries[0], [](std::function<void()>& f) { f(); }));
  // Resetting the handle unregisters the entry and marks the queue changed again.
  h.reset();
  EXPECT_TRUE(q.takeChanged());
  EXPECT_FALSE(q.invoke(entries[0], [](std::function<void()>& f) { f(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(q.snapshot().empty());
}

// Unregistering from another thread must block until a callback that is already running for that
// entry returns.
TEST(NotificationQueue, DestroyingWaitsForTheRunningCallback) {
  Queue q;
  std::promise<void> started;
  std::atomic<bool> finished{false};
  auto h = std::make_unique<Queue::Handle>(q.add([&] {
    started.set_value();
    // The sleep makes the window wide. If reset returned early, `finished` would still be false at
    // the check below.
    std::this_thread::sleep_for(200ms);
    finished = true;
  }));
  auto entry = q.snapshot().front();
  std::thread notifier([&] { q.invoke(entry, [](std::function<void()>& f) { f(); }); });
  // Waiting here makes sure the callback is running before the handle is reset.
  started.get_future().wait();
  h.reset();  // returns only after the callback
  EXPECT_TRUE(finished);
  notifier.join();
}

// Resetting the handle from inside its own callback must not wait for that same callback. Waiting
// would never end, so a hang shows up as the five-second timeout.
TEST(NotificationQueue, DestroyingFromInsideTheOwnCallbackReturnsAtOnce) {
  Queue q;
  Queue::Handle h;
  h = q.add([&] { h.reset(); });
  auto entry = q.snapshot().front();
  auto done = std::async(std::launch::async, [&] { q.invoke(entry, [](std::function<void()>& f) { f(); }); });
  EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(static_cast<bool>(h));
}

// Moving a handle transfers the registration. Resetting the moved-from handle leaves the entry in
// place, and only resetting `b` removes it.
TEST(NotificationQueue, MovedHandleKeepsTheRegistration) {
  Queue q;
  int calls = 0;
  Queue::Handle a = q.add([&] { ++calls; });
  Queue::Handle b(std::move(a));
  EXPECT_EQ(q.snapshot().size(), 1u);
  a = Queue::Handle();
  EXPECT_EQ(q.snapshot().size(), 1u);
  b = Queue::Handle();
  EXPECT_TRUE(q.snapshot().empty());
}
