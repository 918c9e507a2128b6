/*
 * Checks shared_vector, a reference-counted view given by offset, size and total over shared
 * storage. It also checks freeze, which turns a uniquely owned mutable vector into a const one.
 * The tests cover construction from raw and null pointers, copies that share against moves that
 * empty, the freezing rules, and a view of a protobuf RepeatedField made without copying. They
 * also cover push_back growth and copy-on-share, and the assertions that abort on inconsistent
 * counters.
 */
#include <gtest/gtest.h>

#include <google/protobuf/repeated_field.h>

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "dax/utility/createSharedVector.h"
#include "dax/utility/shared_vector"

namespace {

using orv::dax::freeze;
using orv::dax::shared_vector;

// Checks the three counters together: the offset into the storage, the element count and the
// total.
template <class V>
void expectCounters(const V& v, size_t offset, size_t count, size_t total) {
  EXPECT_EQ(v.offset(), offset);
  EXPECT_EQ(v.size(), count);
  EXPECT_EQ(v.total(), total);
}

// Element i holds i, so values reveal their index in later checks.
shared_vector<double> iota(size_t n) {
  shared_vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
  return v;
}

TEST(SharedVector, Construction) {
  shared_vector<const double> empty;
  EXPECT_TRUE(empty.empty());
  expectCounters(empty, 0, 0, 0);
  EXPECT_TRUE(empty.unique());

  shared_vector<const int32_t> fromNull(nullptr, 3, 7);  // a null pointer gives 0, 0, 0 whatever the counts
  expectCounters(fromNull, 0, 0, 0);

  // Offset 2 and count 3 over six ints view elements 2 to 4, and this constructor sets total to
  // the count, 3, not to the six allocated.
  shared_vector<const int32_t> window(new int32_t[6]{0, 1, 2, 3, 4, 5}, 2, 3);
  expectCounters(window, 2, 3, 3);
  EXPECT_EQ(window[0], 2);
  EXPECT_EQ(*(window.end() - 1), 4);
}

TEST(SharedVector, CopySharesMoveEmpties) {
  auto mutableVector = iota(4);
  auto v = freeze(mutableVector);
  const double* data = v.data();

  shared_vector<const double> copy(v);
  EXPECT_EQ(copy.data(), data);
  // Copies share storage and raise use_count; the self-assignment below must leave it at 3.
  EXPECT_EQ(v.use_count(), 2);

  shared_vector<const double> assigned;
  assigned = copy;
  EXPECT_EQ(v.use_count(), 3);
  const auto& same = assigned;
  assigned = same;
  EXPECT_EQ(v.use_count(), 3);

  // The moved-from vector is left empty with null data. use_count stays 3 because ownership moved
  // rather than multiplied.
  shared_vector<const double> moved(std::move(copy));
  EXPECT_EQ(moved.data(), data);
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(copy.data(), nullptr);
  EXPECT_EQ(v.use_count(), 3);

  auto& self = moved;
  moved = std::move(self);  // self-move leaves it unchanged
  EXPECT_EQ(moved.data(), data);
  EXPECT_EQ(moved.size(), 4u);

  shared_vector<const double> other(new double[1]{9.0}, 0, 1);
  moved.swap(other);
  EXPECT_EQ(moved[0], 9.0);
  EXPECT_EQ(other.data(), data);
  // Swapping with itself must keep the contents intact.
  other.swap(other);
  EXPECT_EQ(other.size(), 4u);
}

// Freezing an empty vector yields an empty frozen one. Freezing shared storage throws and leaves
// the source untouched, still sharing with second.
TEST(SharedVector, Freeze) {
  shared_vector<double> none;
  auto frozenNone = freeze(none);
  EXPECT_TRUE(frozenNone.empty());

  auto shared = iota(5);
  shared_vector<double> second = shared;
  try {
    freeze(shared);
    FAIL() << "freezing a shared vector must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Can't freeze non-unique vector");
  }
  EXPECT_EQ(shared.size(), 5u);
  EXPECT_EQ(shared.data(), second.data());
  EXPECT_EQ(shared.use_count(), 2);

  second = shared_vector<double>();
  // owner() exposes the storage so a view of offset 1, count 3 and total 4 can be built. Once
  // shared and second are dropped, that view is the sole owner and may be frozen.
  shared_vector<double> windowed(shared.owner(), 1, 3, 4);
  shared = shared_vector<double>();
  const double* first = windowed.data();
  auto frozen = freeze(windowed);
  expectCounters(frozen, 1, 3, 4);
  EXPECT_EQ(frozen.data(), first);
  EXPECT_EQ(frozen[0], 1.0);
  // freeze moves out of its argument, leaving it empty with null data.
  EXPECT_EQ(windowed.size(), 0u);
  EXPECT_EQ(windowed.data(), nullptr);
}

TEST(SharedVector, CreateSharedVectorViewsTheField) {
  google::protobuf::RepeatedField<double> field;
  field.Reserve(8);
  for (int i = 0; i < 6; ++i) field.Add(i * 1.5);
  const int capacity = field.Capacity();
  // The result points straight at the field's storage, with total equal to its capacity, so later
  // writes within it show through.
  auto v = orv::dax::util::list::createSharedVector(field);
  expectCounters(v, 0, 6, static_cast<size_t>(capacity));
  EXPECT_EQ(v.data(), field.data());
  field.Set(2, 42.0);  // later changes within the capacity show through
  EXPECT_EQ(v[2], 42.0);

  google::protobuf::RepeatedField<int32_t> never;
  auto empty = orv::dax::util::list::createSharedVector(never);
  // A field that never allocated yields an empty vector with null data.
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.data(), nullptr);
}

// Detection idiom: true only when push_back(1.0) compiles on V. It checks at compile time that
// only mutable vectors grow.
template <class V, class = void>
struct HasPushBack : std::false_type {};
template <class V>
struct HasPushBack<V, std::void_t<decltype(std::declval<V&>().push_back(1.0))>> : std::true_type {};
static_assert(HasPushBack<shared_vector<double>>::value, "a mutable vector grows");
static_assert(!HasPushBack<shared_vector<const double>>::value, "a frozen vector does not");

TEST(SharedVector, PushBackAppendsAndGrowsAsAVectorDoes) {
  shared_vector<double> v;
  int moves = 0;
  // moves counts the pushes that changed the data pointer. Capacity doubles from 1 to 2, 4, 8 and
  // 16, so 15 pushes end at total 16.
  for (int i = 0; i < 15; ++i) {
    const double* before = v.data();
    v.push_back(1.0 + i);
    moves += v.data() != before;
  }
  expectCounters(v, 0, 15, 16);
  EXPECT_EQ(moves, 5);  // storage of 1, 2, 4, 8 and 16 elements
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], 1.0 + static_cast<double>(i));

  // Storage shared with a copy is left to the copy.
  const shared_vector<double> copy = v;
  v.push_back(99.0);
  EXPECT_NE(v.data(), copy.data());
  EXPECT_EQ(copy.size(), 15u);
  EXPECT_EQ(v[15], 99.0);
  EXPECT_EQ(v[0], 1.0);

  // So is storage the vector did not allocate, even with room behind the last element.
  double outside[4] = {0.0, 1.0, 2.0, 7.0};
  // The no-op deleter leaves the stack array to the test. The push reallocates rather than writing
  // into outside[3] and carries the first three values over.
  shared_vector<double> view(std::shared_ptr<double>(outside, [](double*) {}), 0, 3, 4);
  view.push_back(9.0);
  EXPECT_EQ(outside[3], 7.0);
  EXPECT_EQ(view.size(), 4u);
  EXPECT_EQ(view[3], 9.0);
  EXPECT_EQ(view[2], 2.0);

  // Filled, then frozen into an array value.
  auto frozen = freeze(v);
  EXPECT_EQ(frozen.size(), 16u);
  EXPECT_EQ(frozen[15], 99.0);
}

using SharedVectorDeathTest = ::testing::Test;

// The threadsafe style re-runs the test binary for each death check. The patterns are regular
// expressions, hence the escaped parentheses.
TEST(SharedVectorDeathTest, InvariantsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static double storage[4];
  auto noop = orv::dax::util::list::NoopDeleter<double*>();
  // Count 5 over total 4 breaks count <= total.
  EXPECT_DEATH((shared_vector<double>(storage, noop, 0, 5, 4)), "m_count <= m_total");
  // An offset of SIZE_MAX-1 exceeds SIZE_MAX minus a total of 4, so offset plus total would
  // overflow.
  EXPECT_DEATH((shared_vector<double>(storage, noop, static_cast<size_t>(-2), 1, 4)),
               R"(m_offset <= \(\(size_t\)-1\) - m_total)");
}

}  // namespace
