/*
 * Pins down public pub/sub API facts that callers rely on: enumeration numbers and sizes,
 * DataEventFilter defaults and chained setters, QoS duration types, the exception hierarchy, and
 * that a future rethrows the exact exception class.
 */
#include <gtest/gtest.h>

#include <boost/thread/future.hpp>
#include <memory>
#include <set>
#include <type_traits>

#include "dax/DaxException.h"
#include "dax/future.h"
#include "dax/ps/DataEventFilter.h"
#include "dax/ps/MrvSubscriber.h"
#include "dax/ps/Publisher.h"
#include "dax/ps/Subscriber.h"
#include "dax/ps/qos/QoS.h"

namespace {

using namespace orv::dax;
using namespace orv::dax::ps;

// Empty, because only the filter's template parameter needs a type.
struct Sample {};

TEST(PsApi, EnumerationValues) {
  // Each enumeration must occupy exactly four bytes, alongside the fixed numeric values below.
  static_assert(sizeof(InstanceState) == 4 && sizeof(InstanceEvent) == 4);
  EXPECT_EQ(ALIVE, 0);
  EXPECT_EQ(NOT_ALIVE, 1);
  EXPECT_EQ(ANY, 2);
  EXPECT_EQ(CREATED, 0);
  EXPECT_EQ(UPDATED, 1);
  EXPECT_EQ(REMOVED, 2);
}

TEST(PsApi, DefaultFilterAndItsSetters) {
  DataEventFilter<Sample> filter;
  EXPECT_EQ(filter.getInstance(), nullptr);
  EXPECT_EQ(filter.getInstanceState(), ANY);
  EXPECT_TRUE(filter.getInstanceEvents().empty());
  auto instance = std::make_shared<Sample>();
  // Each setter returns the filter so calls chain; the copy then checks that all three values
  // travel with it.
  filter.setInstance(instance).setInstanceState(NOT_ALIVE).setInstanceEvents({CREATED, REMOVED});
  DataEventFilter<Sample> copy = filter;
  EXPECT_EQ(copy.getInstance(), instance);
  EXPECT_EQ(copy.getInstanceState(), NOT_ALIVE);
  EXPECT_EQ(copy.getInstanceEvents(), (std::set<InstanceEvent>{CREATED, REMOVED}));
}

TEST(PsApi, QosObjectsCarryTheirDurationAndKind) {
  // Held as the base QoS so the concrete kinds must be recovered by dynamic_pointer_cast.
  std::shared_ptr<qos::QoS> latency = std::make_shared<qos::Latency>(std::chrono::milliseconds(100));
  std::shared_ptr<qos::QoS> deadline = std::make_shared<qos::Deadline>(std::chrono::milliseconds(7));
  EXPECT_EQ(std::dynamic_pointer_cast<qos::DurationBasedQoS>(latency)->getDuration().count(), 100);
  // Latency is a DurationBasedQoS but not a Deadline, so this cast yields null.
  EXPECT_EQ(std::dynamic_pointer_cast<qos::Deadline>(latency), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<qos::Deadline>(deadline)->getDuration().count(), 7);
}

TEST(PsApi, ExceptionFamily) {
  // Every DAX exception is a std::runtime_error, so callers may catch either the library base or
  // the standard one.
  static_assert(std::is_base_of_v<std::runtime_error, DaxException>);
  static_assert(std::is_base_of_v<DaxException, TimeoutException>);
  static_assert(std::is_base_of_v<DaxException, IllegalStateException>);
  static_assert(std::is_base_of_v<DaxException, HashMismatchException>);
  static_assert(std::is_base_of_v<DaxException, DataEntityNullException>);
  static_assert(std::is_base_of_v<DaxException, UnhandledRemoteException>);
  // Catching by DaxException must still keep the message and the dynamic type TimeoutException.
  try {
    throw_exception(TimeoutException("timeout"));
  } catch (const DaxException& e) {
    EXPECT_STREQ(e.what(), "timeout");
    EXPECT_NE(dynamic_cast<const TimeoutException*>(&e), nullptr);
  }
}

TEST(PsApi, AFutureRethrowsTheClassThatWasRaised) {
  orv::dax::promise<int> promise;
  auto future = promise.get_future();
  try {
    // current_exception captures the thrown object in the catch-all; the handler below requires
    // get to rethrow it as HashMismatchException itself, with its message, not only as a base
    // class.
    throw_exception(HashMismatchException("Code:9 Message:type hash mismatch"));
  } catch (...) {
    promise.set_exception(boost::current_exception());
  }
  try {
    future.get();
    FAIL() << "no exception";
  } catch (const HashMismatchException& e) {
    EXPECT_STREQ(e.what(), "Code:9 Message:type hash mismatch");
  }
}

}  // namespace
