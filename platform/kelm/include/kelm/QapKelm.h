// Client of the online database (the data points of the observatory's configuration).
// This stand-in keeps its data points in memory.
#pragma once

#include <set>
#include <string>

#include <network/uri.hpp>

namespace orv::kelm {

class QapKelm {
 public:
  explicit QapKelm(std::set<std::string> dataPoints = {});
  virtual ~QapKelm();

  // Whether a data point exists at `uri` (compared by its text). Implementations that
  // reach a database may throw on a failed query.
  virtual bool DataPointExists(const network::uri& uri);

 private:
  std::set<std::string> dataPoints_;
};

}  // namespace orv::kelm
