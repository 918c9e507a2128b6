/*
 * Compile-time checks fix the QoS type hierarchy. The duration-based kinds of ps and rr each
 * derive from DurationBasedQoSBase, instantiated over their own family's QoS root, and neither
 * root is a base of the other family's kinds. None of these kinds converts implicitly from a
 * duration. The runtime tests put kinds into each family's list and recover them by
 * dynamic_pointer_cast, and they check that both DEFAULT lists are empty.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <type_traits>

#include "dax/ps/qos/QoS.h"
#include "dax/rr/qos/QoS.h"

namespace {

using namespace std::chrono_literals;
namespace ps = orv::dax::ps::qos;
namespace rr = orv::dax::rr::qos;

// Both families stand on the one duration-based base, each over its own root.
static_assert(std::is_base_of_v<orv::dax::DurationBasedQoSBase<ps::QoS>, ps::DurationBasedQoS>);
static_assert(std::is_base_of_v<orv::dax::DurationBasedQoSBase<rr::QoS>, rr::DurationBasedQoS>);
// No kind of one family is ever a QoS of the other family.
static_assert(!std::is_base_of_v<ps::QoS, rr::ReplyTime> && !std::is_base_of_v<rr::QoS, ps::Latency>);
static_assert(std::is_base_of_v<ps::DurationBasedQoS, ps::Latency> && std::is_base_of_v<ps::DurationBasedQoS, ps::Deadline>);
static_assert(std::is_base_of_v<rr::DurationBasedQoS, rr::ReplyTime>);
// Built from a duration explicitly, never converted.
static_assert(!std::is_convertible_v<std::chrono::milliseconds, ps::Latency>);
static_assert(!std::is_convertible_v<std::chrono::milliseconds, ps::Deadline>);
static_assert(!std::is_convertible_v<std::chrono::milliseconds, rr::ReplyTime>);

TEST(QoS, EachKindIsFoundInItsListAndCarriesItsDuration) {
  const ps::QoSList psList{std::make_shared<ps::Latency>(100ms), std::make_shared<ps::Deadline>(7ms),
                           std::make_shared<ps::DurationBasedQoS>(-3ms)};
  EXPECT_EQ(std::dynamic_pointer_cast<ps::DurationBasedQoS>(psList[0])->getDuration(), 100ms);
  // Latency and Deadline are siblings under DurationBasedQoS, so casting a Latency to Deadline
  // yields null.
  EXPECT_EQ(std::dynamic_pointer_cast<ps::Deadline>(psList[0]), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<ps::Deadline>(psList[1])->getDuration(), 7ms);
  EXPECT_EQ(std::dynamic_pointer_cast<ps::Latency>(psList[1]), nullptr);
  // The base kind can be made directly and keeps a negative duration as given: -3ms comes back as
  // -3ms.
  EXPECT_EQ(std::dynamic_pointer_cast<ps::DurationBasedQoS>(psList[2])->getDuration(), -3ms);

  const rr::QoSList rrList{std::make_shared<rr::ReplyTime>(5000ms)};
  EXPECT_EQ(std::dynamic_pointer_cast<rr::ReplyTime>(rrList[0])->getDuration(), 5000ms);
  // Read through rr's DurationBasedQoS, the ReplyTime gives the same 5000ms.
  EXPECT_EQ(std::dynamic_pointer_cast<rr::DurationBasedQoS>(rrList[0])->getDuration(), 5000ms);
}

TEST(QoS, DefaultListsAreEmpty) {
  EXPECT_TRUE(ps::QoS::DEFAULT.empty());
  EXPECT_TRUE(rr::QoS::DEFAULT.empty());
}

}  // namespace
