/*
 * Builds the values text of the DEBUG publish lines; std::to_string prints six decimals, so 30
 * appears as 30.000000.
 */
#include <string>

#include "DataSetPublisher.h"

namespace toskstub {

std::string FormatAltAz(const toskstubif::AltAz& sample) {
  return "Alt: " + std::to_string(sample.getAlt()) + " Az: " + std::to_string(sample.getAz());
}

std::string FormatDomeTemperature(const toskstubif::DomeTemperature& sample) {
  return "Temp: " + std::to_string(sample.getTemp());
}

}  // namespace toskstub
