/*
 * Checks every tuple function of both tables, called directly and through the wrapper's
 * PARAMS_TO_TUPLE_FUNCTION static. ExpectFields builds a record from known fields and compares the
 * tuple element by element. ExpectIncomplete checks the exception text for a wrapper with no
 * record. Two more tests cover a default record and the tuple element types. Vector fields compare
 * by storage identity, so a tuple that held equal values in fresh storage would fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <type_traits>

#include "brix/sv/PsStateVariables.h"
#include "brix/sv/SaStateVariables.h"

namespace {

using namespace brix::sv;
using brixif::MovementState;

// Builds a frozen shared vector from a list. Callers spell the element type where the literals
// alone would deduce int, as in Vec<uint16_t>({1, 2}).
template <class E>
shared_vector<const E> Vec(std::initializer_list<E> values) {
  shared_vector<E> v(values.size());
  std::size_t i = 0;
  for (const E& e : values) v[i++] = e;
  return orv::dax::freeze(v);
}

// shared_vector elements must share the record's storage; everything else compares by value.
template <class E>
bool Same(const shared_vector<const E>& a, const shared_vector<const E>& b) {
  // Needs equal sizes and equal data pointers, so two handles over equal values in distinct
  // storage count as different.
  return a.size() == b.size() && a.data() == b.data();
}
template <class V>
bool Same(const V& a, const V& b) {
  return a == b;
}
template <class Tuple, std::size_t... I>
bool SameTuple(const Tuple& a, const Tuple& b, std::index_sequence<I...>) {
  // Folds Same over every index with &&, stopping at the first element that differs.
  return (Same(std::get<I>(a), std::get<I>(b)) && ...);
}

// Wraps a record built from `fields` and checks both the function and the wrapper's static
// return exactly those fields, in order.
template <class W, class... Fields>
void ExpectFields(typename W::Tuple (*function)(const W&), const Fields&... fields) {
  // The record and the expected tuple are built from the same field objects, so each vector field
  // in both refers to the same storage.
  const W wrapper{std::make_shared<const typename W::Record>(fields...)};
  const typename W::Tuple expected{fields...};
  constexpr auto indices = std::make_index_sequence<std::tuple_size<typename W::Tuple>::value>();
  EXPECT_TRUE(SameTuple(function(wrapper), expected, indices));
  // ASSERT stops this helper before it calls a null static.
  ASSERT_TRUE(W::PARAMS_TO_TUPLE_FUNCTION);
  EXPECT_TRUE(SameTuple(W::PARAMS_TO_TUPLE_FUNCTION(wrapper), expected, indices));
}

TEST(StateVariables, PsTuplesHoldEveryFieldInOrder) {
  const std::vector<MovementState> states = {MovementState::MOVING, MovementState::SETTLED};
  ExpectFields(&PsMovementSVParamsAsTuple, MovementState::MOVING, states);
  ExpectFields(&PsHealthSVParamsAsTuple, Vec<uint16_t>({1, 2}), uint16_t{3}, uint16_t{4}, Vec<float>({5.5f}), true);
  ExpectFields(&PsStatusSVParamsAsTuple, Vec({1.0}), Vec({2.0}), Vec({3.0}), Vec({4.0}), Vec({5.0}), Vec({6}),
               Vec({7u}), uint16_t{8}, uint16_t{9});
  ExpectFields(&PsKinematicsSVParamsAsTuple, Vec({1.0, 1.5}), 2.0, Vec({3.0}), Vec({4.0}), Vec({5.0}));
  ExpectFields(&PsModeSVParamsAsTuple, -7);
  ExpectFields(&PsCorrectedMirrorPosSVParamsAsTuple, Vec({1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
  ExpectFields(&PsParamsForCorrectionsSVParamsAsTuple, 0.75, 12.5);
  ExpectFields(&PsPowerStateSVParamsAsTuple, 2);
  ExpectFields(&PsOperationalStateSVParamsAsTuple, std::string("On::Operational::Idle"));
}

TEST(StateVariables, SaTuplesHoldEveryFieldInOrder) {
  // Fifteen actuator states, all SETTLED; the overall state is compared separately as the first
  // tuple element.
  ExpectFields(&SaMovementSVParamsAsTuple, MovementState::SETTLED, std::vector<MovementState>(15, MovementState::SETTLED));
  // Vec({5}) and Vec({6u}) deduce int and unsigned int, matching WHStatus's state and error
  // vectors.
  ExpectFields(&SaStatusSVParamsAsTuple, Vec({1.0}), 2.0, Vec({3.0}), Vec({4.0}), Vec({5}), Vec({6u}));
  ExpectFields(&SaHealthSVParamsAsTuple, Vec<uint16_t>({1}), Vec({2}), uint16_t{3}, Vec<float>({4.0f}), Vec({5.0}),
               Vec({6.0}), Vec({7.0}), Vec({8.0}), false);
  ExpectFields(&SaModeSVParamsAsTuple, 1);
  ExpectFields(&SaPowerStateSVParamsAsTuple, 0);
  ExpectFields(&SaOperationalStateSVParamsAsTuple, std::string("On::NotOperational::Error"));
  ExpectFields(&SaPtpStatusSVParamsAsTuple, true, false);
  ExpectFields(&SaForceCorrectionSVParamsAsTuple, Vec({0.5, -0.5}));
  ExpectFields(&SaCorrectedActuatorForceSvParamsAsTuple, Vec({10.0}));
}

// Calls the function and the static of an incomplete wrapper; both must give `text`.
template <class W>
void ExpectIncomplete(typename W::Tuple (*function)(const W&), const std::string& text) {
  // A value-initialised wrapper holds no record, so both calls must throw before any getter is
  // read.
  const W incomplete{};
  for (const auto& call : {std::function<void()>([&] { function(incomplete); }),
                           std::function<void()>([&] { W::PARAMS_TO_TUPLE_FUNCTION(incomplete); })}) {
    try {
      call();
      // Reached only when the call returned normally; an exception other than std::runtime_error
      // leaves the helper and fails the test.
      ADD_FAILURE() << "no error for " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
}

TEST(StateVariables, IncompleteWrappersNameTheirStateVariable) {
  ExpectIncomplete(&PsMovementSVParamsAsTuple, "PsMovementSV incomplete");
  ExpectIncomplete(&PsHealthSVParamsAsTuple, "PsHealthSV incomplete");
  ExpectIncomplete(&PsStatusSVParamsAsTuple, "PsStatusSV incomplete");
  ExpectIncomplete(&PsKinematicsSVParamsAsTuple, "PsKinematicsSV incomplete");
  ExpectIncomplete(&PsModeSVParamsAsTuple, "PsModeSV incomplete");
  ExpectIncomplete(&PsCorrectedMirrorPosSVParamsAsTuple, "PsCorrectedMirrorPosSV incomplete");
  ExpectIncomplete(&PsParamsForCorrectionsSVParamsAsTuple, "PsParamsForCorrectionsSV incomplete");
  ExpectIncomplete(&PsPowerStateSVParamsAsTuple, "PsPowerStateSV incomplete");
  ExpectIncomplete(&PsOperationalStateSVParamsAsTuple, "PsOperationalStateSV incomplete");
  ExpectIncomplete(&SaMovementSVParamsAsTuple, "SaMovementSV incomplete");
  ExpectIncomplete(&SaStatusSVParamsAsTuple, "SaStatusSV incomplete");
  ExpectIncomplete(&SaHealthSVParamsAsTuple, "SaHealthSV incomplete");
  ExpectIncomplete(&SaModeSVParamsAsTuple, "SaModeSV incomplete");
  ExpectIncomplete(&SaPowerStateSVParamsAsTuple, "SaPowerStateSV incomplete");
  ExpectIncomplete(&SaOperationalStateSVParamsAsTuple, "SaOperationalStateSV incomplete");
  ExpectIncomplete(&SaPtpStatusSVParamsAsTuple, "SaPtpStatusSV incomplete");
  ExpectIncomplete(&SaForceCorrectionSVParamsAsTuple, "SaForceCorrectionSV incomplete");
  // The expected text keeps the state variable's spelling, lower-case 'v' included.
  ExpectIncomplete(&SaCorrectedActuatorForceSvParamsAsTuple, "SaCorrectedActuatorForceSv incomplete");
}

TEST(StateVariables, EmptyVectorsStayEmpty) {
  // A default-constructed PsStatus has every vector empty and both uint16_t fields zero.
  const PsStatusSV wrapper{std::make_shared<const brixif::PsStatus>()};
  const auto tuple = PsStatusSVParamsAsTuple(wrapper);
  EXPECT_TRUE(std::get<0>(tuple).empty());
  EXPECT_TRUE(std::get<6>(tuple).empty());
  // Element 7 is controlState.
  EXPECT_EQ(std::get<7>(tuple), 0);
}

TEST(StateVariables, TupleTypesKeepTheirConstness) {
  using Status = PsStatusSV::Tuple;
  // Element 0 is shared_vector<const double> without top-level const, while elements 1 and 4 carry
  // it, so the tuple types are checked exactly as declared.
  static_assert(std::is_same_v<std::tuple_element_t<0, Status>, shared_vector<const double>>);
  static_assert(std::is_same_v<std::tuple_element_t<1, Status>, const shared_vector<const double>>);
  static_assert(std::is_same_v<std::tuple_element_t<4, Status>, const shared_vector<const double>>);
  // Both enumerations must stay 32-bit signed.
  static_assert(std::is_same_v<std::underlying_type_t<brixif::MovementState>, int32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<brixif::TargetProgressState>, int32_t>);
}

}  // namespace
