// The loaned-entity class of a topic type.
//
// Ownership: the binding wraps the middleware's loan; a view returned by getData shares
// ownership of that loan, so the sample stays lent (and valid) while any view lives. close()
// ends the Python side of the loan: the native loan goes back at once when no view remains,
// else when the last view goes; getData() after close() raises IllegalStateException.
// Threads: getData keeps the GIL; the native loan is returned with the GIL released.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

#include "dax/DaxException.h"
#include "dax/bindings/Gil.h"
#include "dax/ps/LoanedDataEntity.h"

namespace orv::dax::bindings::topic {

template <class T>
class SharedLoan : public ps::LoanedDataEntity<T> {
 public:
  // loan: the middleware's loan, non-null.
  explicit SharedLoan(std::shared_ptr<ps::LoanedDataEntity<T>> loan) : m_loan(gilFreeShared(std::move(loan))) {}

  T& getData() override { return *view(); }

  // A sample that keeps the loan alive.
  std::shared_ptr<T> view() {
    if (!m_loan) throw_exception(IllegalStateException("Loaned data entity is closed"));
    return std::shared_ptr<T>(m_loan, &m_loan->getData());
  }

  void close() override {
    auto loan = std::move(m_loan);
    if (loan && loan.use_count() == 1) {
      GilRelease unlocked;
      loan->close();
    }
  }

 private:
  std::shared_ptr<ps::LoanedDataEntity<T>> m_loan;
};

template <class T>
std::shared_ptr<ps::LoanedDataEntity<T>> shareLoan(std::shared_ptr<ps::LoanedDataEntity<T>> loan) {
  if (!loan) return nullptr;
  return std::make_shared<SharedLoan<T>>(std::move(loan));
}

template <class T>
using LoanClass = pybind11::class_<ps::LoanedDataEntity<T>, std::shared_ptr<ps::LoanedDataEntity<T>>>;

template <class T>
void bindLoan(LoanClass<T>& cls) {
  using L = ps::LoanedDataEntity<T>;
  cls.def("getData", [](L& self) { return static_cast<SharedLoan<T>&>(self).view(); }, "Return loaned data entity")
      .def("close", [](L& self) { self.close(); }, "Close and shutdown this instance");
}

}  // namespace orv::dax::bindings::topic
