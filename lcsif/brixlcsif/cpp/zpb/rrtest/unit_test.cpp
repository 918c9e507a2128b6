// The request/reply pieces that need no network: listener list, time-outs, ready results,
// server context and argument views.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dax/DaxException.h"
#include "dax/rr/ServerContext.h"
#include "dax/rr/zpb/CommandClient.h"
#include "dax/rr/zpb/ReadyResult.h"
#include "dax/rr/zpb/ZpbCommandAdapter.h"
#include "dax/rr/zpb/detail/ClientAsyncImpl.h"
#include "dax/util/NotificationQueue.h"
#include "support/Middleware.h"

using namespace std::chrono_literals;
using Listeners = orv::dax::util::NotificationQueue<std::function<void(bool)>>;

namespace {

TEST(NotificationQueue, CallsListenersInOrderAndSurvivesThrowingOrEmptyOnes) {
  // Listeners run in the order added. The null one is skipped, and the exception from `thrower`
  // does not stop `b`. The handles are kept in variables because resetting a handle removes its
  // listener.
  Listeners queue;
  std::vector<std::string> calls;
  auto a = queue.add([&](bool v) { calls.push_back(v ? "a+" : "a-"); });
  auto empty = queue.add(nullptr);
  auto thrower = queue.add([&](bool) {
    calls.push_back("throw");
    throw 1;
  });
  auto b = queue.add([&](bool v) { calls.push_back(v ? "b+" : "b-"); });
  queue.notify(true);
  EXPECT_EQ((std::vector<std::string>{"a+", "throw", "b+"}), calls);
}

TEST(NotificationQueue, AListenerRemovingItselfIsRemovedAfterItsCall) {
  Listeners queue;
  int selfCalls = 0;
  int otherCalls = 0;
  Listeners::Handle self;
  self = queue.add([&](bool) {
    ++selfCalls;
    // The removal takes effect after this call, so the second notify reaches only `other`, and one
    // listener remains.
    self.reset();  // from inside its own call: returns at once
  });
  auto other = queue.add([&](bool) { ++otherCalls; });
  queue.notify(false);
  queue.notify(false);
  EXPECT_EQ(1, selfCalls);
  EXPECT_EQ(2, otherCalls);
  EXPECT_EQ(1u, queue.snapshot().size());
}

TEST(NotificationQueue, AListenerRemovedByAnEarlierOneIsNotCalled) {
  Listeners queue;
  int laterCalls = 0;
  Listeners::Handle later;
  // `first` runs before `later` in the same notify and removes it before its turn comes.
  auto first = queue.add([&](bool) { later.reset(); });
  later = queue.add([&](bool) { ++laterCalls; });
  queue.notify(true);
  EXPECT_EQ(0, laterCalls);
}

TEST(NotificationQueue, HandlesOutliveTheQueue) {
  Listeners::Handle handle;
  {
    Listeners queue;
    handle = queue.add([](bool) {});
  }
  // The queue is already destroyed; resetting the handle must still be harmless.
  handle.reset();  // harmless
}

TEST(ListenerRegistration, RunsItsActionOnceWhereverItWasMoved) {
  int runs = 0;
  {
    orv::dax::rr::ListenerRegistration first([&] { ++runs; });
    // Moved-from registrations hold no action, so leaving the scope runs the action once, from
    // `third`.
    orv::dax::rr::ListenerRegistration second(std::move(first));
    orv::dax::rr::ListenerRegistration third;
    third = std::move(second);
    EXPECT_EQ(0, runs);
  }
  EXPECT_EQ(1, runs);
}

struct TimeoutCase {
  const char* label;
  orv::dax::Dax::RrQoSList qos;
  orv::dax::Dax::Properties properties;
  int64_t callTimeout;
  int64_t replyTime;
};

TEST(Timeouts, CallTimeoutAndReplyTimeComeFromQoSOrPropertyAndAreClamped) {
  // The expected result when no time-out is given or the input is unusable.
  const int64_t none = 2147483647;
  const std::vector<TimeoutCase> cases = {
      {"nothing given", {}, {}, none, none},
      {"property", {}, {{"zpb.rr.callTimeoutSec", "3"}}, 3000, none},
      {"property 0", {}, {{"zpb.rr.callTimeoutSec", "0"}}, none, none},
      {"negative property", {}, {{"zpb.rr.callTimeoutSec", "-5"}}, none, none},
      {"huge property", {}, {{"zpb.rr.callTimeoutSec", "9999999999999"}}, 2147483000, none},
      {"reply time wins", rrtest::replyTime(500ms), {{"zpb.rr.callTimeoutSec", "3"}}, 500, 500},
      {"negative reply time", rrtest::replyTime(-10ms), {}, 0, 0},
      {"huge reply time", rrtest::replyTime(std::chrono::milliseconds(1000000000000000)), {}, none, none},
  };
  // Property seconds are multiplied by 1000: "3" gives 3000. A value of 0 or less gives `none`,
  // and a huge one clamps to 2147483000. A reply time overrides the property (500 ms beats 3 s)
  // and fixes both values. A negative reply time gives 0, and a huge one gives `none`.
  for (const auto& c : cases) {
    EXPECT_EQ(c.callTimeout, orv::dax::rr::detail::callTimeoutMs(c.qos, c.properties)) << c.label;
    EXPECT_EQ(c.replyTime, orv::dax::rr::zpb::replyTimeMs(c.qos)) << c.label;
  }
}

// The text of the exception the future holds, which is an X and not a Lost.
template <class X, class Lost>
std::string failureText(boost::future<bool> f) {
  EXPECT_TRUE(f.is_ready());
  try {
    f.get();
  } catch (const X& e) {
    EXPECT_EQ(nullptr, dynamic_cast<const Lost*>(&e));
    return e.what();
  }
  return "<none>";
}

TEST(ReadyResult, KeepsTheResultAndSlicesExceptionsAsDesigned) {
  using orv::dax::rr::zpb::readyResult;
  EXPECT_TRUE(readyResult([] { return true; }).get());
  using Sliced = orv::dax::DaxException;
  using Derived = orv::dax::TimeoutException;
  // A thrown TimeoutException comes back as a plain DaxException that keeps its message "t".
  EXPECT_EQ("t", (failureText<Sliced, Derived>(readyResult([]() -> bool { throw Derived("t"); }))));
  // A runtime_error comes back as a bare std::exception: the message "lost" is gone and what()
  // gives "std::exception".
  EXPECT_EQ("std::exception", (failureText<std::exception, std::runtime_error>(
                                  readyResult([]() -> bool { throw std::runtime_error("lost"); }))));
  // Even an exception that is not derived from std::exception is stored in the future.
  auto other = readyResult([]() -> bool { throw 42; });
  EXPECT_TRUE(other.has_exception());
}

TEST(ServerContext, ReachesTheMiddlewareWeaklyAndRefusesAmi) {
  auto dax = rrtest::zpbMiddleware();
  // Ownership is measured before and after, to show the context keeps only a non-owning link.
  const long owners = dax.use_count();
  std::unique_ptr<orv::dax::rr::ServerContext<bool>> context(new orv::dax::rr::ServerContextZpb<bool>(dax));
  EXPECT_EQ(owners, dax.use_count());  // the context does not own the middleware
  auto reached = context->getDax();
  EXPECT_EQ(dax, reached);
  // getDax() hands out a new shared owner, which raises the count by one.
  EXPECT_EQ(owners + 1, dax.use_count());
  try {
    context->createAmi();
    FAIL();
  } catch (const orv::dax::IllegalStateException& e) {
    EXPECT_STREQ("Non AMI request", e.what());
  }
  // setInstance takes ownership and leaves `context` empty. Passing an empty pointer afterwards
  // clears the instance.
  orv::dax::rr::ServerContextProvider::setInstance(context);
  EXPECT_FALSE(context);
  EXPECT_EQ(dax, orv::dax::rr::ServerContextProvider::getInstance()->getDax());
  std::unique_ptr<orv::dax::rr::ServerContext<bool>> clear;
  orv::dax::rr::ServerContextProvider::setInstance(clear);
  EXPECT_EQ(nullptr, orv::dax::rr::ServerContextProvider::getInstance());
}

TEST(ArgumentViews, KeepTheirMessageAliveAndShowEveryElement) {
  auto message = std::make_shared<google::protobuf::RepeatedField<double>>();
  for (double v : {1.5, 2.5, 3.5}) message->Add(v);
  auto view = orv::dax::rr::zpb::viewOf(*message, message);
  std::weak_ptr<google::protobuf::RepeatedField<double>> alive = message;
  // Dropping the local pointer must not free the field, because the view holds its own owner.
  message.reset();
  ASSERT_FALSE(alive.expired());
  ASSERT_EQ(3u, view.size());
  EXPECT_EQ(3.5, view[2]);
  // Replacing the view releases the last owner, so the field is destroyed.
  view = orv::dax::shared_vector<const double>();
  EXPECT_TRUE(alive.expired());
  google::protobuf::RepeatedField<double> empty;
  // An empty field gives an empty view. The owner can be any shared_ptr.
  EXPECT_EQ(0u, orv::dax::rr::zpb::viewOf(empty, std::make_shared<int>(0)).size());
}

}  // namespace
