#pragma once

namespace orv {
namespace dax {
namespace ps {

// A sample lent by a subscriber; close it when done and do not touch the sample afterwards.
template <class T>
class LoanedDataEntity {
 public:
  virtual T& getData() = 0;
  virtual void close() = 0;
  virtual ~LoanedDataEntity() = default;
};

}  // namespace ps
}  // namespace dax
}  // namespace orv
