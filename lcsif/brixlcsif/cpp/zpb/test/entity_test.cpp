/*
 * Typed tests run once for each topic in Topics and check behaviour that every generated ZPB
 * entity must share. An entity can only be copied through copy, clone or the interface's
 * assignment, and it starts empty with no key. Clones must be independent and complete, and values
 * must survive a round trip through a string or a zmq frame. Empty bytes may parse only when the
 * topic has no scalars. Each check compares the entity field by field, using firstDifference,
 * against the topic's in-memory class after fill has set values from a seed.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Topics.h"

namespace {

using brixlcsif::memory::fill;
using brixlcsif::memory::firstDifference;
using orv::dax::ps::ZpbDataEntity;

// An empty fixture; each test takes every type it needs from TypeParam.
template <class P>
class Entity : public ::testing::Test {};
TYPED_TEST_SUITE(Entity, Topics, TopicNames);

TYPED_TEST(Entity, CopiesOnlyThroughCloneCopyAndTheInterface) {
  using T = typename TypeParam::T;
  using Impl = typename TypeParam::Impl;
  // The entity class cannot be copy-constructed or copy-assigned directly. Copying goes through
  // the interface T, and Impl converts both to T and to ZpbDataEntity<T>.
  static_assert(!std::is_copy_constructible_v<Impl>);
  static_assert(!std::is_copy_assignable_v<Impl>);
  static_assert(std::is_assignable_v<Impl&, const T&>);
  static_assert(std::is_convertible_v<Impl*, T*>);
  static_assert(std::is_convertible_v<Impl*, ZpbDataEntity<T>*>);
}

TYPED_TEST(Entity, StartsEmptyAndHasNoKey) {
  typename TypeParam::Impl e;
  const typename TypeParam::Memory empty;
  EXPECT_EQ(firstDifference(e, empty), "");
  EXPECT_FALSE(e.hasKey());
  // With no key set, keyEquals returns false even when an entity is compared with itself.
  EXPECT_FALSE(e.keyEquals(e));
  EXPECT_FALSE(e.keyEquals(empty));
}

TYPED_TEST(Entity, CopyTakesEveryFieldFromAnotherImplementation) {
  typename TypeParam::Memory source;
  fill(source, 7);
  typename TypeParam::Impl e;
  e.copy(source);
  EXPECT_EQ(firstDifference(e, source), "");

  typename TypeParam::Impl assigned;
  // Assigning through an interface reference takes every field, the same as copy does.
  static_cast<typename TypeParam::T&>(assigned) = source;
  EXPECT_EQ(firstDifference(assigned, source), "");
}

TYPED_TEST(Entity, CloneIsAnEqualEntityOfTheSameClass) {
  typename TypeParam::Memory source;
  fill(source, 11);
  typename TypeParam::Impl e;
  e.copy(source);
  auto c = e.clone();
  // clone returns a pointer to the base type, and the cast proves its dynamic type is Impl.
  ASSERT_NE(dynamic_cast<typename TypeParam::Impl*>(c.get()), nullptr);
  EXPECT_EQ(firstDifference(*c, source), "");
  // Refilling e with another seed must leave c unchanged, so the clone has its own storage.
  fill(e, 12);  // independent of its source
  EXPECT_EQ(firstDifference(*c, source), "");
}

TYPED_TEST(Entity, CloneOfAnEmptyEntityIsComplete) {
  typename TypeParam::Impl e;
  auto c = e.clone();
  std::string bytes;
  // An empty entity encodes only when the topic has no scalars, but its clone must encode for
  // every topic. For example, an empty PsMeasurements fails here while its clone succeeds, and the
  // parsed clone matches an empty in-memory entity.
  EXPECT_EQ(e.toByteArray(bytes), TypeParam::kScalars == 0);
  ASSERT_TRUE(dynamic_cast<ZpbDataEntity<typename TypeParam::T>&>(*c).toByteArray(bytes));
  typename TypeParam::Impl parsed;
  EXPECT_TRUE(parsed.fromByteArray(bytes));
  EXPECT_EQ(firstDifference(parsed, typename TypeParam::Memory()), "");
}

TYPED_TEST(Entity, CloneKeyIsEmpty) {
  typename TypeParam::Impl e;
  fill(e, 3);
  // cloneKey gives a new Impl that carries none of e's values, even though e was filled with seed
  // 3.
  auto k = e.cloneKey();
  ASSERT_NE(dynamic_cast<typename TypeParam::Impl*>(k.get()), nullptr);
  EXPECT_EQ(firstDifference(*k, typename TypeParam::Memory()), "");
}

TYPED_TEST(Entity, SelfAssignmentKeepsEveryValue) {
  typename TypeParam::Memory expected;
  fill(expected, 5);
  typename TypeParam::Impl e;
  e.copy(expected);
  auto& asInterface = static_cast<typename TypeParam::T&>(e);
  // Assigning the entity to itself through the interface, and calling copy(e), must not clear
  // fields before they are read.
  asInterface = static_cast<const typename TypeParam::T&>(e);
  EXPECT_EQ(firstDifference(e, expected), "");
  e.copy(e);
  EXPECT_EQ(firstDifference(e, expected), "");
}

TYPED_TEST(Entity, RoundTripThroughBytes) {
  typename TypeParam::Memory source;
  fill(source, 9);
  typename TypeParam::Impl e;
  e.copy(source);

  std::string bytes;
  ASSERT_TRUE(e.toByteArray(bytes));
  typename TypeParam::Impl fromString;
  ASSERT_TRUE(fromString.fromByteArray(bytes));
  EXPECT_EQ(firstDifference(fromString, source), "");

  zmq::message_t frame;
  // Encoding into a zmq frame must produce exactly the same bytes as the string overload.
  ASSERT_TRUE(e.toByteArray(frame));
  EXPECT_EQ(frame.to_string(), bytes);
  typename TypeParam::Impl fromFrame;
  ASSERT_TRUE(fromFrame.fromByteArray(frame.data(), frame.size()));
  EXPECT_EQ(firstDifference(fromFrame, source), "");
}

TYPED_TEST(Entity, EmptyBytesParseOnlyWithoutScalars) {
  typename TypeParam::Impl e;
  fill(e, 1);
  // With 0 scalars, empty input parses and clears the filled values. For any other topic the
  // required scalars are missing, so both overloads fail.
  EXPECT_EQ(e.fromByteArray(std::string()), TypeParam::kScalars == 0);
  EXPECT_EQ(e.fromByteArray(nullptr, 0), TypeParam::kScalars == 0);
  if (TypeParam::kScalars == 0) {
    EXPECT_EQ(firstDifference(e, typename TypeParam::Memory()), "");
  }
}

}  // namespace
