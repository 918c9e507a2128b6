// The six DDS topic types with their encoded lengths, and a filler that gives every element
// of a sample a distinct value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "generated/dds_/brixlcsif/PsMeasurementsPubSubTypes.h"
#include "generated/dds_/brixlcsif/SaMeasurements_fastPubSubTypes.h"
#include "generated/dds_/brixlcsif/SaMeasurements_mediumPubSubTypes.h"
#include "generated/dds_/brixlcsif/SaMeasurements_slowPubSubTypes.h"
#include "generated/dds_/toskstubif/AltAzPubSubTypes.h"
#include "generated/dds_/toskstubif/DomeTemperaturePubSubTypes.h"

namespace ddstest {

template <class S, class TS, uint32_t MaxSize, uint32_t Xcdr1, uint32_t Xcdr2>
struct TopicType {
  using Sample = S;
  using TypeSupport = TS;
  static constexpr uint32_t maxSize = MaxSize;
  static constexpr uint32_t xcdr1Length = Xcdr1;
  static constexpr uint32_t xcdr2Length = Xcdr2;
};

namespace lcs = generated::dds_::brixlcsif;
namespace stub = generated::dds_::toskstubif;

using PsMeasurements = TopicType<lcs::PsMeasurements, lcs::PsMeasurementsPubSubType, 1128, 1120, 1124>;
using SaMeasurementsSlow = TopicType<lcs::SaMeasurements_slow, lcs::SaMeasurements_slowPubSubType, 292, 292, 292>;
using SaMeasurementsMedium =
    TopicType<lcs::SaMeasurements_medium, lcs::SaMeasurements_mediumPubSubType, 28, 24, 28>;
using SaMeasurementsFast = TopicType<lcs::SaMeasurements_fast, lcs::SaMeasurements_fastPubSubType, 1024, 1014, 1014>;
using AltAz = TopicType<stub::AltAz, stub::AltAzPubSubType, 28, 20, 24>;
using DomeTemperature = TopicType<stub::DomeTemperature, stub::DomeTemperaturePubSubType, 20, 12, 16>;

// Test names by the type's short name ("PsMeasurements") instead of the template arguments.
struct TopicTypeName {
  template <class Topic>
  static std::string GetName(int) {
    const std::string name = Topic::Sample::TYPE_NAME;
    return name.substr(name.rfind(':') + 1);
  }
};

using AllTopicTypes = ::testing::Types<PsMeasurements, SaMeasurementsSlow, SaMeasurementsMedium, SaMeasurementsFast,
                                       AltAz, DomeTemperature>;

// Sets element k (counted across the whole sample) to a value derived from k and the seed.
struct Filler {
  unsigned seed = 1;
  unsigned k = 0;
  template <class E>
  void set(E& e) {
    ++k;
    if constexpr (std::is_same<E, bool>::value)
      e = ((k + seed) % 3) != 0;
    else if constexpr (std::is_floating_point<E>::value)
      e = static_cast<E>(k * seed) + E(0.25);
    else
      e = static_cast<E>(k * 7919u * seed);
  }
  template <class E, std::size_t N>
  void operator()(std::array<E, N>& a) {
    for (auto& e : a) set(e);
  }
  template <class E>
  void operator()(E& e) {
    set(e);
  }
};

template <class Sample>
Sample filledSample(unsigned seed = 1) {
  Sample sample;
  sample.forEachMember(Filler{seed});
  return sample;
}

}  // namespace ddstest
