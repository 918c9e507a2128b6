// Corrections computed from calibration matrices: PS setpoints for the elevation angle and
// the dome temperature, SA forces for the elevation angle. Stateless; size errors throw
// std::runtime_error before anything is read, element access outside a matrix throws the
// matrix's std::out_of_range.
#pragma once

#include <vector>

#include "common/datatypes/QapMatrix2D.h"
#include "dax/utility/shared_vector"

namespace brix::util::correctionsComputation {

using Matrix = orv::common::datatypes::QapMatrix2D<double>;

// result[i] = s[i] * sum over k < cols of E(k, i) * angle^k, for i = 0..2; result[3..5] = 0.
// Row k of the coefficients holds the power k, column i the axis. Six setpoints required.
std::vector<double> PsElevationAngleCorrection(const orv::dax::shared_vector<const double>& setpoints,
                                               const Matrix& coefficients, double elevationAngle);

// With k = P(0, i) and v = s[i] * k: result[i] = (temperature - k) * v + v, for i = 0..2;
// result[3..5] = 0. Six setpoints and a 3 x 5 matrix required.
std::vector<double> PsDomeTemperatureCorrection(const orv::dax::shared_vector<const double>& setpoints,
                                                const Matrix& calibration, double domeTemperature);

// Per actuator column i (rows a, b, c): result[i] = sin(angle + b) * c + a; 15 results,
// columns that are missing give 0.0. Needs 3 rows, at most 15 columns and exactly
// 3 * cols stored elements.
std::vector<double> SaComputeForceCorrections(double elevationAngle, const Matrix& abc);

}  // namespace brix::util::correctionsComputation
