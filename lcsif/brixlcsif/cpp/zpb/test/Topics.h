// The four topic types with their ZPB entity and in-memory implementations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "brixlcsif/zpb/PsMeasurementsImpl.h"
#include "brixlcsif/zpb/SaMeasurements_fastImpl.h"
#include "brixlcsif/zpb/SaMeasurements_mediumImpl.h"
#include "brixlcsif/zpb/SaMeasurements_slowImpl.h"

// Bundles one topic's interface type, its ZPB entity class, its in-memory class and its scalar
// count, so that a typed test can reach all four through a single type parameter.
template <class TopicType, class ImplType, class MemoryType, int Scalars>
struct Topic {
  using T = TopicType;
  using Impl = ImplType;
  using Memory = MemoryType;
  // This is the number of non-array fields in the topic. The tests expect an empty entity to
  // encode, and empty bytes to parse, only when it is 0, which is true here only for
  // SaMeasurements_slow.
  static constexpr int kScalars = Scalars;
};

using Topics = ::testing::Types<
    Topic<brixlcsif::PsMeasurements, brixlcsif::zpb::PsMeasurementsImpl, brixlcsif::memory::PsMeasurementsMemory, 14>,
    Topic<brixlcsif::SaMeasurements_slow, brixlcsif::zpb::SaMeasurements_slowImpl,
          brixlcsif::memory::SaMeasurements_slowMemory, 0>,
    Topic<brixlcsif::SaMeasurements_medium, brixlcsif::zpb::SaMeasurements_mediumImpl,
          brixlcsif::memory::SaMeasurements_mediumMemory, 5>,
    Topic<brixlcsif::SaMeasurements_fast, brixlcsif::zpb::SaMeasurements_fastImpl,
          brixlcsif::memory::SaMeasurements_fastMemory, 110>>;

// Suites named after the type's trait name, e.g. "brixlcsif_PsMeasurements".
class TopicNames {
 public:
  // Name generator passed to TYPED_TEST_SUITE. The int index is ignored, so each suite instance is
  // named by its topic alone.
  template <class P>
  static std::string GetName(int) {
    // Reads the name that the dax trait specialisation with true gives the interface type.
    return orv::dax::DaxTypeTraits<typename P::T, true>::name;
  }
};
