// The sample pointer of a DDS data entity and the allocation of an owned sample.
#pragma once

#include <memory>
#include <new>
#include <stdexcept>

#include "dax/icd/dds/SampleDeleters.h"

namespace orv::dax::icd::dds {

// The deleter travels with the pointer: ddsSampleDeleter (owned) or noOpDeleter (borrowed).
template <class Sample>
using SamplePtr = std::unique_ptr<Sample, void (*)(Sample*)>;

// A new sample owned through ddsSampleDeleter: all zero, or a copy of `source` when given.
// Raises std::runtime_error "failed to create a DDS sample" when it cannot be allocated.
template <class Sample>
SamplePtr<Sample> makeOwnedSample(const Sample* source = nullptr) {
  Sample* sample = source ? new (std::nothrow) Sample(*source) : new (std::nothrow) Sample();
  if (!sample) throw std::runtime_error("failed to create a DDS sample");
  return SamplePtr<Sample>(sample, &ddsSampleDeleter<Sample>);
}

}  // namespace orv::dax::icd::dds
