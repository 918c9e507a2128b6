/*
 * Computes PS setpoint corrections from the elevation angle and from the dome temperature, and SA
 * force corrections from the elevation angle. Each call returns a new vector sized for all axes or
 * actuators. Sizes are checked first, and std::runtime_error is thrown before any element is read.
 * Only the corrected entries are filled; the rest stay 0.0. No state is kept between calls.
 */
#include "brix/util/CorrectionsComputation.h"

#include <cmath>
#include <stdexcept>

namespace brix::util::correctionsComputation {
namespace {

// Size of both the setpoint input and the PS result. Only the first CORRECTED_PS_AXES entries are
// ever computed.
const std::size_t PS_AXES = 6;
const std::size_t CORRECTED_PS_AXES = 3;
// Fixed length of the SA result, and the most abc columns accepted.
const std::size_t SA_ACTUATORS = 15;

void RequireSetpoints(const orv::dax::shared_vector<const double>& setpoints, const char* error) {
  if (setpoints.size() != PS_AXES) throw std::runtime_error(error);
}

// A matrix whose storage is shorter than rows x cols would be read past its end.
bool StoresAllElements(const Matrix& m) {
  // Dividing instead of multiplying rows by cols cannot overflow. Example: 3 x 3 with 8 elements
  // gives 8 / 3 = 2 < 3, so it is refused. Zero columns pass without a division, and nothing is
  // read then.
  return m.cols() == 0 || m.rows() <= m.elementCount() / m.cols();
}

}  // namespace

std::vector<double> PsElevationAngleCorrection(const orv::dax::shared_vector<const double>& setpoints,
                                               const Matrix& coefficients, double elevationAngle) {
  RequireSetpoints(setpoints, "PsElevationAngleCorrection wrong setpoints size");
  if (!StoresAllElements(coefficients)) throw std::runtime_error("PsElevationAngleCorrection wrong coefficients size");
  std::vector<double> result(PS_AXES, 0.0);
  for (std::size_t i = 0; i < CORRECTED_PS_AXES; ++i) {
    // k runs over the columns but is used as the row index. A matrix with fewer rows than columns
    // makes the matrix itself throw std::out_of_range. At angle 0, pow(0, 0) is 1, so only row 0
    // contributes.
    for (uint64_t k = 0; k < coefficients.cols(); ++k)
      result[i] += coefficients(k, i) * setpoints[i] * std::pow(elevationAngle, static_cast<double>(k));
  }
  return result;
}

std::vector<double> PsDomeTemperatureCorrection(const orv::dax::shared_vector<const double>& setpoints,
                                                const Matrix& calibration, double domeTemperature) {
  RequireSetpoints(setpoints, "PsDomeTemperatureCorrection wrong setpoints size");
  // Only row 0, columns 0..2 are read, but the exact 3 x 5 shape is still required.
  if (calibration.rows() != 3 || calibration.cols() != 5 || !StoresAllElements(calibration))
    throw std::runtime_error("PsDomeTemperature wrong calibration params size");
  std::vector<double> result(PS_AXES, 0.0);
  for (std::size_t i = 0; i < CORRECTED_PS_AXES; ++i) {
    const double k = calibration(0, i);
    const double v = setpoints[i] * k;
    // Example: s = 1, k = 1, temperature 12 gives v = 1 and (12 - 1) * 1 + 1 = 12.
    result[i] = (domeTemperature - k) * v + v;
  }
  return result;
}

std::vector<double> SaComputeForceCorrections(double elevationAngle, const Matrix& abc) {
  // cols <= 15 keeps result[i] in range. The element count must equal exactly 3 * cols, so storage
  // that is too short or too long is refused.
  if (abc.rows() != 3 || abc.cols() > SA_ACTUATORS || abc.elementCount() != 3 * abc.cols())
    throw std::runtime_error("ComputeCorrections:: bad config: abc matrix");
  std::vector<double> result(SA_ACTUATORS, 0.0);
  // Row 0 is the offset a, row 1 the phase b, row 2 the amplitude c of actuator column i.
  for (uint64_t i = 0; i < abc.cols(); ++i) result[i] = std::sin(elevationAngle + abc(1, i)) * abc(2, i) + abc(0, i);
  return result;
}

}  // namespace brix::util::correctionsComputation
