// A two-dimensional matrix of the platform's common data types: a row count, a column
// count and the elements row by row in shared storage. Element (r, c) is stored element
// r * cols + c of the storage's view (which carries its own offset). The storage may hold
// fewer elements than rows * cols (a matrix read from a badly formed configuration): readers
// that index it must check elementCount() first.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "dax/utility/shared_vector"

namespace orv::common::datatypes {

template <class T>
class QapMatrix2D {
 public:
  QapMatrix2D() = default;
  QapMatrix2D(uint64_t rows, uint64_t cols, orv::dax::shared_vector<const T> data)
      : rows_(rows), cols_(cols), data_(std::move(data)) {}

  uint64_t rows() const noexcept { return rows_; }
  uint64_t cols() const noexcept { return cols_; }
  const orv::dax::shared_vector<const T>& data() const noexcept { return data_; }
  uint64_t elementCount() const noexcept { return data_.size(); }

  // The row is checked before the column.
  const T& operator()(uint64_t row, uint64_t col) const {
    if (row >= rows_) throw std::out_of_range("QapMatrix2D, access to non existing row attempted");
    if (col >= cols_) throw std::out_of_range("QapMatrix2D, access to non exising column attempted");
    return data_[row * cols_ + col];
  }

 private:
  uint64_t rows_ = 0;
  uint64_t cols_ = 0;
  orv::dax::shared_vector<const T> data_;
};

}  // namespace orv::common::datatypes
