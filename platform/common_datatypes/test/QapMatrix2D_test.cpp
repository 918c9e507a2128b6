/*
 * Tests QapMatrix2D's row-major indexing over a view with a storage offset, and the order of its
 * bounds checks.
 */
#include "common/datatypes/QapMatrix2D.h"

#include <gtest/gtest.h>

namespace {

using orv::common::datatypes::QapMatrix2D;
using orv::dax::shared_vector;

// Storage of 1 + rows*cols elements viewed from offset 1, so that the offset is exercised.
QapMatrix2D<double> Counting(uint64_t rows, uint64_t cols) {
  const std::size_t n = rows * cols;
  shared_vector<double> storage(n + 1);
  // Storage element i holds i - 1, so the view that starts at element 1 reads 0, 1, 2 and so on,
  // and m(r, c) equals r * cols + c.
  for (std::size_t i = 0; i <= n; ++i) storage[i] = static_cast<double>(i) - 1.0;
  shared_vector<const double> frozen = orv::dax::freeze(storage);
  shared_vector<const double> view(frozen.owner(), 1, n, n + 1);
  return QapMatrix2D<double>(rows, cols, view);
}

TEST(QapMatrix2D, ElementsAreRowMajorFromTheOffset) {
  const auto m = Counting(2, 3);
  EXPECT_EQ(m.rows(), 2u);
  EXPECT_EQ(m.cols(), 3u);
  EXPECT_EQ(m.elementCount(), 6u);
  EXPECT_EQ(m(0, 0), 0.0);
  EXPECT_EQ(m(0, 2), 2.0);
  // Row 1, column 0 of a 2×3 matrix is 1 * 3 + 0 = 3.
  EXPECT_EQ(m(1, 0), 3.0);
  EXPECT_EQ(m(1, 2), 5.0);
}

TEST(QapMatrix2D, RowIsCheckedBeforeColumn) {
  const auto m = Counting(2, 3);
  struct Case { uint64_t r, c; const char* text; };
  for (const Case& k : {Case{2, 0, "QapMatrix2D, access to non existing row attempted"},
                        Case{2, 3, "QapMatrix2D, access to non existing row attempted"},
                        Case{1, 3, "QapMatrix2D, access to non exising column attempted"}}) {
    try {
      (void)m(k.r, k.c);
      ADD_FAILURE() << k.r << "," << k.c;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), k.text);
    }
  }
}

}  // namespace
