// An array field of a DDS data entity: a read-only view onto one fixed array of the entity's
// sample (no copy, no ownership), and assignment into that array.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "dax/icd/dds/SampleDeleters.h"
#include "dax/utility/shared_vector"

namespace orv::dax::icd::dds {

template <class E, class A, std::size_t N>
class NoCopyFixedSequenceGetter {
 public:
  // Over no array: an empty view.
  NoCopyFixedSequenceGetter() = default;
  explicit NoCopyFixedSequenceGetter(A* array) : m_array(array) {
    if (!array) return;
    shared_vector<E> view(std::shared_ptr<E>(array->data(), NoDeleter<E>()), 0, N, N);
    m_view = freeze(view);  // unique here, so it cannot fail
  }
  NoCopyFixedSequenceGetter(NoCopyFixedSequenceGetter&& other) noexcept
      : m_array(other.m_array), m_view(std::move(other.m_view)) {
    other.m_array = nullptr;
  }
  NoCopyFixedSequenceGetter& operator=(NoCopyFixedSequenceGetter&& other) noexcept {
    m_array = other.m_array;
    m_view = std::move(other.m_view);
    other.m_array = nullptr;
    return *this;
  }
  NoCopyFixedSequenceGetter(const NoCopyFixedSequenceGetter&) = delete;
  NoCopyFixedSequenceGetter& operator=(const NoCopyFixedSequenceGetter&) = delete;

  // A copy of the view: reads the array as it is at each access, valid while the sample lives.
  const shared_vector<const E>& get() const noexcept { return m_view; }

 protected:
  A* m_array = nullptr;
  shared_vector<const E> m_view;
};

template <class E, class A, std::size_t N>
class NoCopyFixedSequence : public NoCopyFixedSequenceGetter<E, A, N> {
 public:
  using NoCopyFixedSequenceGetter<E, A, N>::NoCopyFixedSequenceGetter;

  // Copies exactly N elements into the array. The array's own view is accepted as it is
  // (nothing to copy); any other length raises std::out_of_range and leaves the array as it was.
  void assign(const shared_vector<const E>& values) {
    if (values.data() == this->m_array->data()) return;
    if (values.size() != N) throw std::out_of_range("invalid size for fixed size array");
    std::memmove(this->m_array->data(), values.data(), N * sizeof(E));
  }
};

}  // namespace orv::dax::icd::dds
