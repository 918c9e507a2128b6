/*
 * Looks up data points by URI text in a set given at construction.
 */
#include "kelm/QapKelm.h"

#include <utility>

namespace orv::kelm {

QapKelm::QapKelm(std::set<std::string> dataPoints) : dataPoints_(std::move(dataPoints)) {}
QapKelm::~QapKelm() = default;

bool QapKelm::DataPointExists(const network::uri& uri) { return dataPoints_.count(uri.string()) != 0; }

}  // namespace orv::kelm
