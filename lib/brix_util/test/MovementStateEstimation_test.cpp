/*
 * Tests MovementStateEstimation, which keeps timers per actuator. From target, actual position, a
 * percentage threshold, the sample time and the actuator status, it decides whether each actuator
 * is MOVING, SETTLED or NOT_MOVING_NOT_SETTLED, and it derives an overall state. The one-argument
 * constructor takes the actuator count; the three-argument one takes the window in milliseconds,
 * the threshold and the count. The cases cover the threshold rule, settling after the window,
 * index and size checks, setters, and trace entries.
 */
#include "brix/util/MovementStateEstimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <stdexcept>

#include "LogCapture.h"

namespace {

using brix::common::types::ActuatorStatus;
using brix::util::MovementStateEstimation;
using brixif::MovementState;
using orv::dax::shared_vector;

const auto STILL = MovementState::NOT_MOVING_NOT_SETTLED;
const auto MOVING = MovementState::MOVING;
const auto SETTLED = MovementState::SETTLED;

// Copies into a mutable shared_vector and freezes it, giving the const view the estimator takes.
template <class E>
shared_vector<const E> Vec(std::vector<E> values) {
  shared_vector<E> v(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) v[i] = values[i];
  return orv::dax::freeze(v);
}

TEST(MovementStateEstimation, CheckTreshold) {
  MovementStateEstimation estimator(1);
  struct Case {
    double target, actual, threshold;
    bool inside;
  };
  // The deviation is |actual − target| as a percentage of |target|, and a sample is inside only
  // when the deviation is strictly below the threshold: 100.5 against 100 is 0.5 %, inside 1 %.
  // With a zero target any difference counts as 100 %, zero against zero is inside even at
  // threshold 0, and a NaN target is never inside.
  const Case cases[] = {
      {100.0, 100.5, 1.0, true},
      {100.0, 101.0, 1.0, false},  // equal to the threshold is outside
      {100.0, 100.0, 0.0, false},  // 0 > 0 is false
      {0.0, 0.0, 0.0, true},
      {0.0, 5.0, 100.0, false},  // 100 % deviation
      {0.0, 5.0, 100.1, true},
      {0.0, -5.0, 100.1, true},
      // The deviation is relative to the target's magnitude: a negative target far from
      // the actual value is outside.
      {-10.0, 10.0, 1.0, false},
      {-10.0, -10.05, 1.0, true},
      {-10.0, -10.2, 1.0, false},
      {std::nan(""), 1.0, 1.0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(estimator.CheckTreshold(c.target, c.actual, c.threshold), c.inside) << c.target << " " << c.actual;
}

TEST(MovementStateEstimation, SettlesAfterTheWindow) {
  // Window 500 ms, threshold 1 %, one actuator; 100.5 against 100 is 0.5 %, inside.
  MovementStateEstimation estimator(500, 1.0, 1);
  const auto one = [&](double actual, double t, ActuatorStatus status) {
    return estimator.EstimateStateForOneActuator(100.0, actual, 1.0, t, status, 0);
  };
  // Inside but not yet settled reports MOVING here because of the MOVING status. Outside with
  // STANDING reports NOT_MOVING_NOT_SETTLED. Once the window has passed, the status no longer
  // matters, so OFF settles.
  EXPECT_EQ(one(100.5, 1.0, ActuatorStatus::MOVING), MOVING);  // first sample: base
  EXPECT_EQ(one(100.5, 1.2, ActuatorStatus::MOVING), MOVING);  // 200 ms
  EXPECT_EQ(one(100.5, 1.6, ActuatorStatus::MOVING), SETTLED);  // 600 ms
  EXPECT_EQ(one(100.5, 1.7, ActuatorStatus::MOVING), SETTLED);
  EXPECT_EQ(one(105.0, 1.8, ActuatorStatus::STANDING), STILL);  // outside resets
  EXPECT_EQ(one(100.5, 1.9, ActuatorStatus::MOVING_TO_TARGET), MOVING);  // counts from 1.8: 100 ms
  EXPECT_EQ(one(100.5, 2.4, ActuatorStatus::OFF), SETTLED);  // 600 ms
}

TEST(MovementStateEstimation, ZeroWindowSettlesOnTheSecondSample) {
  MovementStateEstimation estimator(0, 1.0, 2);
  // Both calls share time 5.0: the first only sets the base, and an elapsed 0 ms already meets the
  // 0 ms window on the second.
  EXPECT_EQ(estimator.EstimateStateForOneActuator(1.0, 1.0, 1.0, 5.0, ActuatorStatus::OFF, 1), STILL);
  EXPECT_EQ(estimator.EstimateStateForOneActuator(1.0, 1.0, 1.0, 5.0, ActuatorStatus::OFF, 1), SETTLED);
  // The other actuator has its own timers.
  EXPECT_EQ(estimator.EstimateStateForOneActuator(1.0, 1.0, 1.0, 5.0, ActuatorStatus::OFF, 0), STILL);
}

TEST(MovementStateEstimation, IndexOutsideTheActuatorsThrows) {
  MovementStateEstimation estimator(6);
  try {
    // With six actuators the valid indices are 0 to 5.
    estimator.EstimateStateForOneActuator(1.0, 1.0, 1.0, 1.0, ActuatorStatus::OFF, 6);
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "MovementStateEstimation: actuator index 6 is not below the actuator count 6");
  }
}

TEST(MovementStateEstimation, OverallState) {
  // Actuators: 0 settles, 1 stays outside and moving, 2 stays outside and standing.
  MovementStateEstimation estimator(0, 1.0, 3);
  const auto targets = Vec<double>({10.0, 10.0, 10.0});
  const auto settledAll = Vec<double>({10.0, 10.0, 10.0});
  // Statuses 0, 2 and 1 are OFF, MOVING and STANDING; the first call below only sets each
  // actuator's base time.
  const auto statuses = Vec<int>({0, 2, 1});
  estimator.EstimateMovementState(1.0, false, targets, settledAll, statuses);
  auto [states, overall] = estimator.EstimateMovementState(2.0, false, targets, settledAll, statuses);
  EXPECT_EQ(states, (std::vector<MovementState>{SETTLED, SETTLED, SETTLED}));
  EXPECT_EQ(overall, SETTLED);

  // Actuator 1 at 20 against 10 is 100 % off, and its MOVING status makes it MOVING, which then
  // becomes the overall state.
  std::tie(states, overall) = estimator.EstimateMovementState(3.0, true, targets, Vec<double>({10.0, 20.0, 10.0}), statuses);
  EXPECT_EQ(states, (std::vector<MovementState>{SETTLED, MOVING, SETTLED}));
  EXPECT_EQ(overall, MOVING);

  // Back inside: the settle time counts from the previous (outside) sample.
  std::tie(states, overall) = estimator.EstimateMovementState(4.0, false, targets, Vec<double>({10.0, 10.0, 20.0}), statuses);
  // Actuator 2 is outside with status STANDING, so it alone keeps the overall from SETTLED.
  EXPECT_EQ(states, (std::vector<MovementState>{SETTLED, SETTLED, STILL}));
  EXPECT_EQ(overall, STILL);

  MovementStateEstimation none(0);
  // With no actuators the overall state is SETTLED.
  std::tie(states, overall) = none.EstimateMovementState(1.0, false, Vec<double>({}), Vec<double>({}), Vec<int>({}));
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(overall, SETTLED);
}

TEST(MovementStateEstimation, WrongSizesThrowAndUpdateNothing) {
  MovementStateEstimation estimator(0, 1.0, 2);
  const auto two = Vec<double>({1.0, 1.0});
  const auto three = Vec<double>({1.0, 1.0, 1.0});
  const auto statuses = Vec<int>({0, 0});
  struct Case {
    shared_vector<const double> targets, actual;
    shared_vector<const int> statuses;
  };
  // Each case breaks one size, either of the three vectors against each other or against the
  // actuator count of 2.
  for (const Case& c : {Case{two, three, statuses}, Case{three, two, statuses}, Case{three, three, Vec<int>({0, 0, 0})},
                        Case{two, two, Vec<int>({0})}}) {
    try {
      estimator.EstimateMovementState(1.0, false, c.targets, c.actual, c.statuses);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "MovementStateEstimation: target and/or actual_position has wrong size ");
    }
  }
  // Still the first sample for both actuators.
  const auto [states, overall] = estimator.EstimateMovementState(2.0, false, two, two, statuses);
  EXPECT_EQ(states, (std::vector<MovementState>{STILL, STILL}));
  EXPECT_EQ(overall, STILL);
}

TEST(MovementStateEstimation, SettersTakeEffectAtTheNextCall) {
  MovementStateEstimation estimator(1);  // threshold 0 %: nothing positive is inside
  const auto targets = Vec<double>({10.0});
  const auto statuses = Vec<int>({0});
  // With threshold 0 no sample here is inside, so the estimator stays unsettled.
  EXPECT_EQ(estimator.EstimateMovementState(1.0, false, targets, targets, statuses).second, STILL);
  EXPECT_EQ(estimator.EstimateMovementState(2.0, false, targets, targets, statuses).second, STILL);
  estimator.SetPositionThreshold(1.0);
  estimator.SetWindowTimeSize(1500);
  // Counting from the last outside sample at 2.0, time 3.0 is 1000 ms, below the new 1500 ms
  // window, and 3.5 reaches it.
  EXPECT_EQ(estimator.EstimateMovementState(3.0, false, targets, targets, statuses).second, STILL);  // 1000 ms
  EXPECT_EQ(estimator.EstimateMovementState(3.5, false, targets, targets, statuses).second, SETTLED);  // 1500 ms
}

}  // namespace

namespace {

TEST(MovementStateEstimation, OperationsOpenWithATraceEntry) {
  zpbtest::LogCapture log("movementStateEstimation");
  MovementStateEstimation estimator(0, 1.0, 1);  // constructors write none
  EXPECT_TRUE(log.entries().empty());
  estimator.SetWindowTimeSize(10);
  estimator.SetPositionThreshold(2.0);
  // With one actuator this adds one entry each from the estimate, the per-actuator step and the
  // threshold check, after the two setters' entries.
  estimator.EstimateMovementState(1.0, false, Vec<double>({1.0}), Vec<double>({1.0}), Vec<int>({0}));
  const auto traces = log.texts(log4cplus::TRACE_LOG_LEVEL);
  const std::vector<std::string> operations = {"SetWindowTimeSize", "SetPositionThreshold", "EstimateMovementState",
                                               "EstimateStateForOneActuator", "CheckTreshold"};
  ASSERT_EQ(traces.size(), operations.size());
  for (std::size_t i = 0; i < traces.size(); ++i) {
    // Each entry must hold the source path, the operation name and a number, in exactly this
    // order.
    EXPECT_TRUE(std::regex_match(traces[i], std::regex(".*src/MovementStateEstimation\\.cpp " + operations[i] + " [0-9]+")))
        << traces[i];
  }
}

}  // namespace
