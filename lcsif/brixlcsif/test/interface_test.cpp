/*
 * Checks the generated C++ interface of brixlcsif: the type traits of its twelve types, the values
 * of its enumeration, and how the in-memory topic classes copy. Copying is checked both through
 * the interface's assignment, which calls the virtual setters, and through each Memory class's own
 * assignment, which is compared with firstDifference. It also pins the shapes and types of chosen
 * fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"

namespace {

using orv::dax::DaxTypeTraits;

struct TraitRow {
  const char* libraryName;
  const char* name;
  const char* expected;
};

// Reads the library name and type name from the trait of T, with B chosen per type, next to the
// name expected.
template <class T, bool B>
TraitRow row(const char* expected) {
  return {DaxTypeTraits<T, B>::libraryName, DaxTypeTraits<T, B>::name, expected};
}

TEST(TypeTraits, TableOfTheTwelveTypes) {
  const TraitRow rows[] = {
      row<brixlcsif::PsMeasurements, true>("brixlcsif_PsMeasurements"),
      row<brixlcsif::PsCmds, true>("brixlcsif_PsCmds"),
      row<brixlcsif::PsCmdsSync, true>("brixlcsif_PsCmdsSync"),
      row<brixlcsif::PsCmdsAsync, true>("brixlcsif_PsCmdsAsync"),
      row<brixlcsif::AsyncPsCmds, false>("brixlcsif_AsyncPsCmds"),
      row<brixlcsif::SaMeasurements_slow, true>("brixlcsif_SaMeasurements_slow"),
      row<brixlcsif::SaMeasurements_medium, true>("brixlcsif_SaMeasurements_medium"),
      row<brixlcsif::SaMeasurements_fast, true>("brixlcsif_SaMeasurements_fast"),
      row<brixlcsif::SaCmds, true>("brixlcsif_SaCmds"),
      row<brixlcsif::SaCmdsSync, true>("brixlcsif_SaCmdsSync"),
      row<brixlcsif::SaCmdsAsync, true>("brixlcsif_SaCmdsAsync"),
      row<brixlcsif::AsyncSaCmds, false>("brixlcsif_AsyncSaCmds"),
  };
  // The first row's library-name pointer, against which every row's pointer is compared.
  const char* shared = rows[0].libraryName;
  for (const auto& r : rows) {
    EXPECT_STREQ(r.name, r.expected);
    EXPECT_STREQ(r.libraryName, "brixlcsif") << r.expected;
    // Compares pointers rather than text, so each type must use the same string object.
    EXPECT_EQ(r.libraryName, shared) << "one shared string per library: " << r.expected;
  }
}

TEST(Enumeration, DegradedModeSubSystemValues) {
  // The static_assert fixes the 32-bit underlying type at compile time; the checks below fix the
  // numeric values.
  static_assert(std::is_same_v<std::underlying_type_t<brixlcsif::DegradedModeSubSystem>, int32_t>);
  EXPECT_EQ(static_cast<int>(brixlcsif::DegradedModeSubSystem::none), 0);
  EXPECT_EQ(static_cast<int>(brixlcsif::DegradedModeSubSystem::SA), 1);
  EXPECT_EQ(static_cast<int>(brixlcsif::DegradedModeSubSystem::PS), 2);
}

// Records the first field setter an assignment calls.
class RecordingMedium : public brixlcsif::memory::SaMeasurements_mediumMemory {
 public:
  using SaMeasurements_mediumMemory::operator=;
  // Records the call, then forwards it so the value is still stored.
  void setImplementations_fb_main_cell_sttlm_esaactuatorstate(int32_t v) override {
    calls += "actuator;";
    SaMeasurements_mediumMemory::setImplementations_fb_main_cell_sttlm_esaactuatorstate(v);
  }
  void setImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(int32_t v) override {
    calls += "simulation;";
    SaMeasurements_mediumMemory::setImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(v);
  }
  // Setter names in call order, each followed by ';'.
  std::string calls;
};

TEST(Assignment, GoesThroughTheVirtualSettersInDeclarationOrder) {
  brixlcsif::memory::SaMeasurements_mediumMemory source;
  brixlcsif::memory::fill(source, 3);
  RecordingMedium target;
  // Assigning through the interface reference uses the interface's operator=, which goes through
  // the overridable setters.
  brixlcsif::SaMeasurements_medium& asInterface = target;
  asInterface = source;
  // Only these two setters are overridden, so their order of appearance shows the order of the
  // calls.
  EXPECT_EQ(target.calls, "actuator;simulation;");
  // An empty result from firstDifference means every field matches.
  EXPECT_EQ(brixlcsif::memory::firstDifference(target, source), "");
}

template <class Memory>
void checkAssignment() {
  Memory a, b;
  brixlcsif::memory::fill(b, 7);
  // Precondition: filling with 7 must differ from the defaults, or the assignment below would
  // prove nothing.
  ASSERT_NE(brixlcsif::memory::firstDifference(a, b), "");
  a = b;
  EXPECT_EQ(brixlcsif::memory::firstDifference(a, b), "");
  auto before = b.clone();
  const Memory& same = b;
  b = same;  // self-assignment reads and writes every field once
  EXPECT_EQ(brixlcsif::memory::firstDifference(*before, b), "");
  // The topics have no key: hasKey is false, and keyEquals is false even when a topic is compared
  // with itself.
  EXPECT_FALSE(b.hasKey());
  EXPECT_FALSE(b.keyEquals(b));
  Memory defaults;
  // The key clone of a filled topic equals a default-constructed one, so it carries no field
  // values.
  EXPECT_EQ(brixlcsif::memory::firstDifference(*b.cloneKey(), defaults), "");
}

TEST(Assignment, CopiesEveryFieldOfEveryTopic) {
  checkAssignment<brixlcsif::memory::PsMeasurementsMemory>();
  checkAssignment<brixlcsif::memory::SaMeasurements_slowMemory>();
  checkAssignment<brixlcsif::memory::SaMeasurements_mediumMemory>();
  checkAssignment<brixlcsif::memory::SaMeasurements_fastMemory>();
}

TEST(TopicTypes, FieldShapes) {
  brixlcsif::memory::PsMeasurementsMemory ps;
  brixlcsif::memory::fill(ps, 0);
  EXPECT_EQ(ps.getImplementations_fb_main_ps_sttlm_lrmirrorpos().size(), 18u);  // [3,6] is one flat vector
  // The getter of each array field returns a vector of the declared length.
  EXPECT_EQ(ps.getImplementations_fb_main_ps_sttlm_stglobalhealth_nallbits().size(), 49u);
  brixlcsif::memory::SaMeasurements_fastMemory fast;
  brixlcsif::memory::fill(fast, 0);
  EXPECT_EQ(fast.getImplementations_fb_main_sa_sttlm_nfielddeviceshealth().size(), 70u);
  // These asserts pin the getters' exact C++ return types at compile time.
  static_assert(std::is_same_v<decltype(fast.getImplementations_fb_main_cell_sttlm_nstatusptp()), uint16_t>);
  static_assert(std::is_same_v<decltype(fast.getImplementations_fb_main_sa_sttlm_nActuatorState_14_bMoving()), bool>);
  static_assert(std::is_same_v<decltype(fast.getImplementations_fb_main_sa_sttlm_nActuatorHealth_14_nallbits()),
                               uint32_t>);
}

}  // namespace
