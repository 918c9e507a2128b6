/*
 * Checks the three correction formulas with matrices whose element values encode their own
 * positions, so each expected value can be traced by hand. Each function is also checked for its
 * size errors and for the matrix's own bounds errors. Inputs are built as frozen shared vectors,
 * the read-only form the functions take.
 */
#include "brix/util/CorrectionsComputation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include "brix/testing/Raised.h"

namespace {

using brix::testing::raised;

using namespace brix::util::correctionsComputation;
using orv::dax::shared_vector;

// Copies into a writable shared vector and freezes it into the const view that the setpoints and
// the matrices use.
shared_vector<const double> Values(std::vector<double> values) {
  shared_vector<double> v(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) v[i] = values[i];
  return orv::dax::freeze(v);
}

// The values are passed as given, so tests can build storage that does not match rows x cols.
Matrix MatrixOf(uint64_t rows, uint64_t cols, std::vector<double> values) {
  return Matrix(rows, cols, Values(std::move(values)));
}

// rows x cols with element (r, c) = 10 * r + c + 1.
Matrix Numbered(uint64_t rows, uint64_t cols) {
  std::vector<double> values;
  for (uint64_t r = 0; r < rows; ++r)
    for (uint64_t c = 0; c < cols; ++c) values.push_back(10.0 * static_cast<double>(r) + static_cast<double>(c) + 1.0);
  // Example: element (2, 0) is 21 and (0, 2) is 3, so a wrong index shows up in the value.
  return MatrixOf(rows, cols, values);
}

const auto SIX = Values({1.0, 2.0, 3.0, 4.0, 5.0, 6.0});

TEST(PsElevationAngleCorrection, PolynomialPerAxis) {
  // 3 x 3: result[i] = s[i] * (E(0,i) + E(1,i) * a + E(2,i) * a^2).
  const double a = 0.5;
  // Trace for axis 0: 1 + 11 * 0.5 + 21 * 0.25 = 11.75, times setpoint 1.
  const auto result = PsElevationAngleCorrection(SIX, Numbered(3, 3), a);
  ASSERT_EQ(result.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    const double e0 = i + 1, e1 = 10 + i + 1, e2 = 20 + i + 1;
    EXPECT_DOUBLE_EQ(result[i], SIX[i] * (e0 + e1 * a + e2 * a * a)) << i;
  }
  EXPECT_EQ(std::vector<double>(result.begin() + 3, result.end()), std::vector<double>(3, 0.0));
}

TEST(PsElevationAngleCorrection, ZeroAngleAndEmptyMatrix) {
  // At angle 0 only row 0 counts: 1 * 1, 2 * 2, 3 * 3. A 0 x 0 matrix has no columns to sum, so
  // every result is 0.
  const auto atZero = PsElevationAngleCorrection(SIX, Numbered(3, 3), 0.0);
  EXPECT_EQ(atZero, (std::vector<double>{1.0, 4.0, 9.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(PsElevationAngleCorrection(SIX, MatrixOf(0, 0, {}), 1.0), std::vector<double>(6, 0.0));
}

TEST(PsDomeTemperatureCorrection, UsesRowZeroOfTheCalibration) {
  const double t = 12.0;
  // Row 0 gives k = 1, 2, 3. For axis 0: v = 1 and (12 - 1) * 1 + 1 = 12.
  const auto result = PsDomeTemperatureCorrection(SIX, Numbered(3, 5), t);
  for (int i = 0; i < 3; ++i) {
    const double k = i + 1, v = SIX[i] * k;
    EXPECT_DOUBLE_EQ(result[i], (t - k) * v + v) << i;
  }
  EXPECT_EQ(std::vector<double>(result.begin() + 3, result.end()), std::vector<double>(3, 0.0));
}

TEST(SaComputeForceCorrections, SinePerActuatorColumn) {
  const double a = 0.3;
  // Column i has a = 1 + i, b = 11 + i and c = 21 + i. Columns 10..14 are absent and stay 0. The
  // checks below cover the 0-column and full 15-column edges.
  const auto result = SaComputeForceCorrections(a, Numbered(3, 10));
  ASSERT_EQ(result.size(), 15u);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(result[i], std::sin(a + (11 + i)) * (21 + i) + (1 + i)) << i;
  for (int i = 10; i < 15; ++i) EXPECT_EQ(result[i], 0.0) << i;
  EXPECT_EQ(SaComputeForceCorrections(a, MatrixOf(3, 0, {})), std::vector<double>(15, 0.0));
  EXPECT_EQ(SaComputeForceCorrections(a, Numbered(3, 15)).size(), 15u);
}

TEST(Corrections, SizeErrors) {
  struct Case {
    std::function<void()> call;
    std::string text;
  };
  const auto five = Values({1, 2, 3, 4, 5});
  const auto seven = Values({1, 2, 3, 4, 5, 6, 7});
  // For 3 x 10, 29 and 31 values are one short and one long of 30. 14 values are one short for 3 x
  // 5. 48 values match 3 x 16 exactly, so only the column limit fails.
  std::vector<double> values29(29, 1.0), values31(31, 1.0), values48(48, 1.0), values14(14, 1.0);
  const Case cases[] = {
      {[&] { PsElevationAngleCorrection(five, Numbered(3, 3), 0); }, "PsElevationAngleCorrection wrong setpoints size"},
      {[&] { PsElevationAngleCorrection(seven, Numbered(3, 3), 0); }, "PsElevationAngleCorrection wrong setpoints size"},
      // Storage shorter than rows x cols is refused before it is read.
      {[&] { PsElevationAngleCorrection(SIX, MatrixOf(3, 3, {1, 2, 3, 4, 5, 6, 7, 8}), 0); },
       "PsElevationAngleCorrection wrong coefficients size"},
      // The setpoints are checked before the matrix.
      {[&] { PsDomeTemperatureCorrection(five, Numbered(3, 4), 0); }, "PsDomeTemperatureCorrection wrong setpoints size"},
      {[&] { PsDomeTemperatureCorrection(seven, Numbered(3, 5), 0); }, "PsDomeTemperatureCorrection wrong setpoints size"},
      {[&] { PsDomeTemperatureCorrection(SIX, Numbered(3, 4), 0); }, "PsDomeTemperature wrong calibration params size"},
      {[&] { PsDomeTemperatureCorrection(SIX, Numbered(2, 5), 0); }, "PsDomeTemperature wrong calibration params size"},
      {[&] { PsDomeTemperatureCorrection(SIX, MatrixOf(3, 5, values14), 0); },
       "PsDomeTemperature wrong calibration params size"},
      {[&] { SaComputeForceCorrections(0, MatrixOf(3, 10, values29)); }, "ComputeCorrections:: bad config: abc matrix"},
      {[&] { SaComputeForceCorrections(0, MatrixOf(3, 10, values31)); }, "ComputeCorrections:: bad config: abc matrix"},
      {[&] { SaComputeForceCorrections(0, Numbered(2, 10)); }, "ComputeCorrections:: bad config: abc matrix"},
      // Sixteen actuators do not fit the fifteen results.
      {[&] { SaComputeForceCorrections(0, MatrixOf(3, 16, values48)); }, "ComputeCorrections:: bad config: abc matrix"},
  };
  // Each call must fail with std::runtime_error carrying exactly the listed message.
  for (const auto& c : cases) EXPECT_EQ(raised<std::runtime_error>(c.call), c.text);
}

TEST(Corrections, MatrixAccessErrors) {
  // 2 x 3 reaches row 2 at power 2; 3 x 2 reaches column 2 on axis 2.
  EXPECT_EQ(raised<std::out_of_range>([&] { PsElevationAngleCorrection(SIX, Numbered(2, 3), 1.0); }),
            "QapMatrix2D, access to non existing row attempted");
  EXPECT_EQ(raised<std::out_of_range>([&] { PsElevationAngleCorrection(SIX, Numbered(3, 2), 1.0); }),
            "QapMatrix2D, access to non exising column attempted");
}

}  // namespace
