// Closing DDS subscriptions and subscribers while their callbacks run on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "ProbeFixture.h"

namespace ddstest {
namespace {

using namespace std::chrono_literals;
using orv::dax::ps::DataEvent;
using orv::dax::ps::DataEventFilter;
using orv::dax::ps::Subscriber;

using ConcurrencyTest = ProbeFixture;

// Five rounds, each with a fresh subscriber and one shared publisher, check that close() waits for
// a running listener callback and that no callback starts after it returns.
TEST_F(ConcurrencyTest, CloseWaitsForARunningListenerCallbackAndNoneRunsAfterIt) {
  auto pub = publisher();
  for (int round = 0; round < 5; ++round) {
    auto sub = subscriber();
    std::atomic<bool> closed{false};
    std::atomic<int> started{0};
    std::atomic<int> late{0};
    // The callback sleeps 2 ms before reading the flag. A callback that was still running when
    // close() returned, or that started after it, sees closed as true and counts as late.
    auto subscription = sub->subscribeAsync({}, [&](Subscriber<Probe>&, const DataEvent<Probe>& e) {
      ++started;
      std::this_thread::sleep_for(2ms);
      if (closed.load()) ++late;
      EXPECT_TRUE(e.hasValidData());
    });
    std::atomic<bool> stop{false};
    // The writer publishes without pause, so deliveries are in flight when close() is called.
    std::thread writer([&] {
      while (!stop.load()) publishCounts(*pub, 1);
    });
    // Closing only after a callback has started makes the race real.
    ASSERT_TRUE(eventually([&] { return started.load() > 0; }));
    sub->close();
    closed.store(true);
    // The writer keeps publishing for 10 ms after close(), well beyond the callback's 2 ms sleep,
    // so a late delivery would have time to show up.
    std::this_thread::sleep_for(10ms);
    stop.store(true);
    writer.join();
    EXPECT_EQ(late.load(), 0);
  }
}

// Closing a listener handle, destroying a synchronous handle and closing their subscriber all at
// once, on three threads while a sample arrives. The test passes if every thread finishes, over
// twenty rounds.
TEST_F(ConcurrencyTest, HandleCloseRacingItsSubscribersCloseIsSafe) {
  auto pub = publisher();
  for (int round = 0; round < 20; ++round) {
    auto sub = subscriber();
    auto listener = sub->subscribeAsync(DataEventFilter<Probe>().setInstanceState(orv::dax::ps::ALIVE),
                                        [](Subscriber<Probe>&, const DataEvent<Probe>&) {});
    // A synchronous subscription with an empty callback, whose handle is destroyed through reset
    // on its own thread.
    auto sync = sub->subscribe(DataEventFilter<Probe>().setInstanceState(orv::dax::ps::NOT_ALIVE), {});
    std::thread a([&] { listener->close(); });
    std::thread b([&] { sub->close(); });
    std::thread c([&] { sync.reset(); });
    publishCounts(*pub, 1);
    a.join();
    b.join();
    c.join();
  }
}

// A synchronous callback registers an asynchronous notifier and closes it straight away. Crossing
// kinds like this raises nothing, unlike registering a subscription of its own kind.
TEST_F(ConcurrencyTest, ASynchronousCallbackMayRegisterAndCloseSubscriptionsOfTheOtherKind) {
  auto sub = subscriber();
  auto pub = publisher();
  std::atomic<int> polled{0};
  auto sync = sub->subscribe(DataEventFilter<Probe>().setInstanceState(orv::dax::ps::ALIVE),
                             [&](Subscriber<Probe>& s, const DataEvent<Probe>&) {
                               auto notifier = s.subscribeAsync(
                                   DataEventFilter<Probe>().setInstanceState(orv::dax::ps::NOT_ALIVE), [](auto&) {});
                               notifier->close();
                               ++polled;
                             });
  std::thread writer([&] {
    for (int i = 0; i < 10; ++i) {
      publishCounts(*pub, 1);
      std::this_thread::sleep_for(5ms);
    }
  });
  // Callbacks run on this thread inside poll. The writer spends about 50 ms on its ten samples, 5
  // ms apart, well within this 300 ms poll.
  sub->poll(0, 300ms);
  writer.join();
  // Polls without waiting until all ten were seen. The result is not asserted here, but the check
  // below demands exactly ten, so no sample is delivered twice.
  eventually([&] {
    sub->poll(0, 0ms);
    return polled.load() >= 10;
  });
  EXPECT_EQ(polled.load(), 10);
}

// A callback that waits for the thread that published: were the sample delivered on the
// writer's thread, publish() would hold until the callback's own wait gave up.
TEST_F(ConcurrencyTest, PublishReturnsWhileAnAsynchronousCallbackWaitsForThePublishingThread) {
  // Runs once for a listener and once for a notifier.
  for (const bool notifier : {false, true}) {
    SCOPED_TRACE(notifier ? "notifier" : "listener");
    // Subscribed before the publisher exists, so no sample is handed over by subscribeAsync.
    auto sub = subscriber();
    // Set only after the callback has entered, which releases the callback's 30 s wait.
    std::promise<void> published;
    const std::shared_future<void> release = published.get_future().share();
    std::atomic<bool> entered{false};
    std::promise<std::pair<std::thread::id, bool>> outcome;  // the callback's thread, released in time
    // Only the first delivery waits and sets the outcome, because the promise can be set only
    // once; later deliveries return at once.
    std::once_flag first;
    const auto waitForPublisher = [&] {
      std::call_once(first, [&] {
        entered.store(true);
        const bool released = release.wait_for(30s) == std::future_status::ready;
        outcome.set_value({std::this_thread::get_id(), released});
      });
    };
    auto subscription = notifier ? sub->subscribeAsync({}, [&](Subscriber<Probe>&) { waitForPublisher(); })
                                 : sub->subscribeAsync({}, [&](Subscriber<Probe>&, const DataEvent<Probe>&) {
                                     waitForPublisher();
                                   });
    auto pub = publisher();
    // If the callback ran on the publishing thread, publishCounts would not return until the 30 s
    // wait expired, and released would come back false.
    ASSERT_TRUE(eventually(
        [&] {
          publishCounts(*pub, 1);
          return entered.load();
        },
        60s));
    published.set_value();
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    const auto [thread, released] = result.get();
    // The callback ran on a thread other than the test's own.
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(released) << "the callback's wait expired before publish() returned";
    // Closed before the iteration ends and the promises and flags that the callback captures by
    // reference go out of scope.
    subscription->close();
  }
}

}  // namespace
}  // namespace ddstest
