#pragma once

#include <memory>
#include <utility>

#include "dax/ps/LoanedDataEntity.h"

namespace orv {
namespace dax {
namespace ps {
namespace queue {

// A loan over a sample the reader already owns: returning it has nothing to do.
template <class T, class ST>
class NoopLoanedDataEntityImpl : public LoanedDataEntity<T> {
 public:
  explicit NoopLoanedDataEntityImpl(std::shared_ptr<T> data) : m_data(std::move(data)) {}
  T& getData() override { return *m_data; }
  void close() override {}

 private:
  std::shared_ptr<T> m_data;
};

}  // namespace queue
}  // namespace ps
}  // namespace dax
}  // namespace orv
