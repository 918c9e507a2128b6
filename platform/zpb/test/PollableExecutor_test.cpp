/*
 * Checks pollable_thread_pool as the tests use it. Work submitted from other threads is queued and
 * calls the wake-up once per submit. The owner thread drains the queue in order with
 * try_executing_one. Submits made on the owner thread run inline, even after close.
 */
#include <gtest/gtest.h>

#include <boost/thread/executors/executor.hpp>
#include <boost/thread/executors/generic_executor_ref.hpp>
#include <boost/thread/future.hpp>
#include <thread>
#include <vector>

#include "dax/rr/detail/pollable_thread_pool.hpp"

namespace {

using orv::dax::rr::detail::pollable_thread_pool;

TEST(PollableExecutor, QueuedFromOtherThreadsRunInOrderWhenPolled) {
  pollable_thread_pool pool;
  pool.setOwnerThread(pthread_self());
  int wakeUps = 0;
  pool.setWakeUp([&wakeUps] { ++wakeUps; });
  std::vector<int> ran;
  EXPECT_FALSE(pool.try_executing_one());
  std::thread([&] {
    pool.submit([&ran] { ran.push_back(1); });
    pool.submit([&ran] { ran.push_back(2); });
  }).join();
  // One wake-up for each task queued from the non-owner thread, and nothing has run yet: tasks
  // only run when the owner polls.
  EXPECT_EQ(wakeUps, 2);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(pool.try_executing_one());
  EXPECT_TRUE(pool.try_executing_one());
  EXPECT_FALSE(pool.try_executing_one());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(PollableExecutor, OwnerRunsInlineEvenWhenClosed) {
  pollable_thread_pool pool;
  pool.setOwnerThread(pthread_self());
  bool ran = false;
  std::thread([&] { pool.submit([&ran] { ran = true; }); }).join();  // queued before close
  pool.close();
  EXPECT_TRUE(pool.closed());
  int inline_ = 0;
  // Submitted on the thread given to setOwnerThread, so it runs before submit returns, although
  // the pool is closed.
  pool.submit([&inline_] { ++inline_; });
  EXPECT_EQ(inline_, 1);
  std::thread([&] {
    // Once the pool is closed, a submit from any other thread raises sync_queue_is_closed instead
    // of queuing.
    EXPECT_THROW(pool.submit([] {}), boost::sync_queue_is_closed);
  }).join();
  EXPECT_TRUE(pool.try_executing_one());  // queued before close still runs
  EXPECT_TRUE(ran);
  EXPECT_FALSE(pool.try_executing_one());
}

TEST(PollableExecutor, EmptyWakeUpIsSkippedAndFutureContinuationsUseIt) {
  pollable_thread_pool pool;
  pool.setOwnerThread(pthread_self());
  boost::promise<int> promise;
  boost::executors::executor_ref<pollable_thread_pool> ref(pool);
  auto continued = promise.get_future().then(pool, [](boost::future<int> f) { return f.get() + 1; });
  // No setWakeUp call was made, so the continuation is queued without a wake-up and runs only in
  // the drain loop below.
  std::thread([&promise] { promise.set_value(41); }).join();  // continuation queued, no wake-up set
  // Drains until try_executing_one reports that the queue is empty.
  while (pool.try_executing_one()) {
  }
  ASSERT_TRUE(continued.is_ready());
  EXPECT_EQ(continued.get(), 42);
}

}  // namespace
