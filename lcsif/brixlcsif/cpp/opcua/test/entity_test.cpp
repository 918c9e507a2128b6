// OPC UA entities: storage sharing, data-entity operations and conversion to and from node values.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brixlcsif/brixlcsif.h"
#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "brixlcsif/opcua/PsMeasurements.h"
#include "brixlcsif/opcua/SaMeasurements_fast.h"
#include "brixlcsif/opcua/SaMeasurements_medium.h"
#include "brixlcsif/opcua/SaMeasurements_slow.h"

// Checks the OPC UA entity classes of four measurement topics. Each entity must turn into an array
// of UA_DataValue records and read them back. Array fields must share their storage across
// setters, getters, swaps, clones and assignment. Malformed records must raise runtime_error,
// naming the field and both types. The extern factories return raw pointers to new entities, which
// the round-trip helper owns through unique_ptr. Memory samples are the reference: firstDifference
// gives an empty string when two samples hold equal values, and fill writes seeded values into a
// sample.
extern "C" brixlcsif::PsMeasurements* generated_opcua_DataEntity_brixlcsif_PsMeasurements();
extern "C" brixlcsif::SaMeasurements_slow* generated_opcua_DataEntity_brixlcsif_SaMeasurements_slow();
extern "C" brixlcsif::SaMeasurements_medium* generated_opcua_DataEntity_brixlcsif_SaMeasurements_medium();
extern "C" brixlcsif::SaMeasurements_fast* generated_opcua_DataEntity_brixlcsif_SaMeasurements_fast();

namespace {

namespace gen = generated::opcua::brixlcsif;
using orv::dax::shared_vector;
using orv::dax::icd::opcua::DaxOpcUaTraits;
using orv::dax::ps::OpcUaSerializer;

// Copies the values into a mutable shared_vector and freezes it, giving the const vector the array
// setters take; an empty input gives an empty frozen vector.
shared_vector<const double> doubles(std::vector<double> values) {
  shared_vector<double> v(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) v[i] = values[i];
  return orv::dax::freeze(v);
}

// Round trip for one topic. A factory-made entity must start equal to a default Memory sample,
// then take a seed-7 sample through copy. A second entity made by makeImpl must then read those
// values back from the first entity's records. count is the number of records the serializer
// reports.
template <class T, class Memory, class Factory>
void expectRoundTripThroughNodeValues(Factory factory, std::size_t count) {
  SCOPED_TRACE((orv::dax::DaxTypeTraits<T, true>::name));
  std::unique_ptr<T> made(factory());
  // The entity must also be an OpcUaSerializer; a failed dynamic_cast to a reference throws
  // std::bad_cast, ending the test.
  auto& serializer = dynamic_cast<OpcUaSerializer&>(*made);
  EXPECT_EQ(serializer.getDataValueCount(), count);
  EXPECT_EQ(brixlcsif::memory::firstDifference(*made, Memory()), "") << "a new entity is zeroed and empty";
  EXPECT_TRUE(DaxOpcUaTraits<T>::isImpl(made.get()));

  Memory source;
  brixlcsif::memory::fill(source, 7);
  dynamic_cast<orv::dax::ps::OpcUaDataEntity<T>&>(*made).copy(source);
  EXPECT_EQ(brixlcsif::memory::firstDifference(*made, source), "");

  // Reading the first entity's records into a fresh entity checks conversion in both directions at
  // once.
  auto received = DaxOpcUaTraits<T>::makeImpl();
  dynamic_cast<OpcUaSerializer&>(*received).setOpcUaDataValues(serializer.getOpcUaDataValues());
  EXPECT_EQ(brixlcsif::memory::firstDifference(*received, source), "");
  // These topics have no key, so cloneKey gives a sample equal to a default one.
  EXPECT_EQ(brixlcsif::memory::firstDifference(*received->cloneKey(), Memory()), "");
}

// The fast topic's 119 records match the 119 fields the URI check in the publish/subscribe tests
// expects.
TEST(OpcUaEntity, EveryTopicRoundTripsThroughItsNodeValues) {
  expectRoundTripThroughNodeValues<brixlcsif::PsMeasurements, brixlcsif::memory::PsMeasurementsMemory>(
      generated_opcua_DataEntity_brixlcsif_PsMeasurements, 30);
  expectRoundTripThroughNodeValues<brixlcsif::SaMeasurements_slow, brixlcsif::memory::SaMeasurements_slowMemory>(
      generated_opcua_DataEntity_brixlcsif_SaMeasurements_slow, 6);
  expectRoundTripThroughNodeValues<brixlcsif::SaMeasurements_medium,
                                   brixlcsif::memory::SaMeasurements_mediumMemory>(
      generated_opcua_DataEntity_brixlcsif_SaMeasurements_medium, 5);
  expectRoundTripThroughNodeValues<brixlcsif::SaMeasurements_fast, brixlcsif::memory::SaMeasurements_fastMemory>(
      generated_opcua_DataEntity_brixlcsif_SaMeasurements_fast, 119);
}

// A getter returns the very storage the setter was given, whatever its length. A swap exchanges
// storage without copying. Storage set on an entity outlives it while a shared_vector still refers
// to it.
TEST(OpcUaEntity, ArrayAccessorsShareStorageOfAnyLength) {
  gen::PsMeasurements e;
  // An array field never set reads as empty.
  EXPECT_EQ(e.getImplementations_fb_main_ps_sttlm_lrmirrorpos().size(), 0u);
  for (std::size_t n : {5u, 7u}) {
    auto v = doubles(std::vector<double>(n, 1.5));
    e.setImplementations_fb_main_ps_sttlm_lrcurrmirrorpos(v);
    auto got = e.getImplementations_fb_main_ps_sttlm_lrcurrmirrorpos();
    EXPECT_EQ(got.data(), v.data());
    EXPECT_EQ(got.size(), n);
  }
  auto mine = doubles({1, 2, 3});
  const double* before = e.getImplementations_fb_main_ps_sttlm_lrcurrmirrorpos().data();
  // After the swap mine holds the entity's former 7-element storage and the entity holds {1, 2,
  // 3}; swapping again restores both.
  e.swapImplementations_fb_main_ps_sttlm_lrcurrmirrorpos(mine);
  EXPECT_EQ(mine.data(), before);
  EXPECT_EQ(e.getImplementations_fb_main_ps_sttlm_lrcurrmirrorpos()[2], 3.0);
  e.swapImplementations_fb_main_ps_sttlm_lrcurrmirrorpos(mine);
  EXPECT_EQ(mine.size(), 3u);
  EXPECT_EQ(e.getImplementations_fb_main_ps_sttlm_lrcurrmirrorpos().data(), before);

  // kept shares ownership, so its elements stay valid after gone is destroyed at the end of the
  // block.
  shared_vector<const double> kept;
  {
    gen::PsMeasurements gone;
    gone.setImplementations_fb_main_ps_sttlm_lrmirrorpos(doubles({4, 5}));
    kept = gone.getImplementations_fb_main_ps_sttlm_lrmirrorpos();
  }
  EXPECT_EQ(kept[1], 5.0);
}

// clone and copy assignment share array storage with the source, but scalars are copied: the
// clone's new timestamp leaves the source's alone.
TEST(OpcUaEntity, CloneAndAssignmentShareStorageAndCloneKeyIsEmpty) {
  gen::SaMeasurements_fast source;
  brixlcsif::memory::fill(source, 3);
  auto clone = source.clone();
  EXPECT_EQ(clone->getImplementations_fb_main_sa_sttlm_lractuatorforce().data(),
            source.getImplementations_fb_main_sa_sttlm_lractuatorforce().data());
  EXPECT_EQ(brixlcsif::memory::firstDifference(*clone, source), "");
  clone->setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(99);
  EXPECT_NE(source.getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(), 99u);

  gen::SaMeasurements_fast assigned;
  assigned = source;
  EXPECT_EQ(assigned.getImplementations_fb_main_sa_sttlm_lractuatorforce().data(),
            source.getImplementations_fb_main_sa_sttlm_lractuatorforce().data());
  // Self-assignment through a const reference must leave the entity's values unchanged.
  const auto& same = assigned;
  assigned = same;
  EXPECT_EQ(brixlcsif::memory::firstDifference(assigned, source), "");

  auto key = source.cloneKey();
  EXPECT_EQ(brixlcsif::memory::firstDifference(*key, brixlcsif::memory::SaMeasurements_fastMemory()), "");
  // Without a key, keyEquals is false even for the entity itself.
  EXPECT_FALSE(source.keyEquals(source));
  EXPECT_FALSE(source.hasKey());
  // isImpl is false both for null and for a sample of another implementation, such as the Memory
  // type.
  EXPECT_FALSE(DaxOpcUaTraits<brixlcsif::SaMeasurements_fast>::isImpl(nullptr));
  brixlcsif::memory::SaMeasurements_fastMemory other;
  EXPECT_FALSE(DaxOpcUaTraits<brixlcsif::SaMeasurements_fast>::isImpl(&other));
}

// The records point into the entity's own fields instead of copying them. Each variant is marked
// UA_VARIANT_DATA_NODELETE, so open62541 does not free that data. Each has a value but no
// timestamps or status, and arrays carry no dimensions.
TEST(OpcUaEntity, RecordsAreViewsOfTheFields) {
  gen::PsMeasurements e;
  const UA_DataValue* r = e.getOpcUaDataValues();
  for (std::size_t i = 0; i < 30; ++i) {
    EXPECT_TRUE(r[i].hasValue);
    EXPECT_FALSE(r[i].hasSourceTimestamp || r[i].hasStatus || r[i].hasServerTimestamp);
    EXPECT_EQ(r[i].status, 0u);
    EXPECT_EQ(r[i].value.storageType, UA_VARIANT_DATA_NODELETE);
    EXPECT_EQ(r[i].value.arrayDimensionsSize, 0u);
  }
  EXPECT_EQ(r[0].value.arrayLength, 0u);
  // An empty array is given as open62541's empty-array sentinel with length 0, not as a null
  // pointer.
  EXPECT_EQ(r[0].value.data, UA_EMPTY_ARRAY_SENTINEL);
  EXPECT_EQ(r[0].value.type, &UA_TYPES[UA_TYPES_DOUBLE]);
  EXPECT_EQ(r[7].value.type, &UA_TYPES[UA_TYPES_UINT32]);
  // In a new entity, record 7 points at a zero UInt32 field.
  EXPECT_EQ(*static_cast<const std::uint32_t*>(r[7].value.data), 0u);

  shared_vector<bool> health(49);
  health[3] = true;
  auto frozen = orv::dax::freeze(health);
  e.setImplementations_fb_main_ps_sttlm_stglobalhealth_nallbits(frozen);
  shared_vector<double> matrix(18);
  e.setImplementations_fb_main_ps_sttlm_lrmirrorpos(orv::dax::freeze(matrix));
  // Records are fetched again after the setters so they show the new vectors.
  r = e.getOpcUaDataValues();
  // The 49 booleans are handed out as the frozen vector's own storage, with no converted copy.
  EXPECT_EQ(r[20].value.data, frozen.data()) << "booleans are not converted";
  EXPECT_EQ(r[20].value.type, &UA_TYPES[UA_TYPES_BOOLEAN]);
  // The 18 doubles are reported as a flat length with no dimensions.
  EXPECT_EQ(r[15].value.arrayLength, 18u);
  EXPECT_EQ(r[15].value.arrayDimensionsSize, 0u);
}

// Records of a medium sample whose node `bad` carries a value of another type.
struct MediumRecords {
  gen::SaMeasurements_medium source;
  // A shallow copy of the five records, so a test can spoil one without touching source; the
  // variants still point at source's fields.
  std::array<UA_DataValue, 5> records;
  // A float for a spoiled record to point at; it lives as long as the records.
  float wrong = 1.0f;
  explicit MediumRecords(int seed) {
    brixlcsif::memory::fill(source, seed);
    // memcpy copies the structs only, so the data pointers stay shared with source.
    std::memcpy(records.data(), source.getOpcUaDataValues(), sizeof(records));
  }
};

// Records are read in order, and the first bad one throws. The power state field, read before it,
// already holds the source's value. The spoiled control state and the simulation mode after it
// keep the target's zero.
TEST(OpcUaEntity, AValueOfAnotherTypeStopsTheReadingAtItsField) {
  MediumRecords m(5);
  m.records[2].value.type = &UA_TYPES[UA_TYPES_FLOAT];
  m.records[2].value.data = &m.wrong;
  gen::SaMeasurements_medium target;
  try {
    target.setOpcUaDataValues(m.records.data());
    FAIL() << "no type error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "field ::brixlcsif::SaMeasurements_medium.implementations_fb_main_cell_sttlm_econtrolstate: "
                 "expected data type Int32, received Float");
  }
  EXPECT_EQ(target.getImplementations_fb_main_cell_sttlm_esapowerstate(),
            m.source.getImplementations_fb_main_cell_sttlm_esapowerstate());
  EXPECT_EQ(target.getImplementations_fb_main_cell_sttlm_econtrolstate(), 0);
  EXPECT_EQ(target.getImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(), 0);
}

// Three ways a record can carry no usable scalar. A missing type is reported as "(none)". Null
// data is reported the same way as an empty array.
TEST(OpcUaEntity, EmptyOrUntypedValuesAreTypeErrors) {
  struct Case {
    const char* what;
    std::size_t node;
    void (*spoil)(UA_Variant&);
    const char* text;
  };
  const Case cases[] = {
      {"no type", 0, [](UA_Variant& v) { v.type = nullptr; },
       "field ::brixlcsif::SaMeasurements_medium.implementations_fb_main_cell_sttlm_esaactuatorstate: expected data "
       "type Int32, received (none)"},
      {"empty array for a scalar", 3,
       [](UA_Variant& v) {
         v.arrayLength = 0;
         v.data = UA_EMPTY_ARRAY_SENTINEL;
       },
       "field ::brixlcsif::SaMeasurements_medium.implementations_fb_main_cell_sttlm_stdegradedmode_bsa_"
       "degradedmodeenable: expected a value of data type Boolean, received an empty array"},
      {"null data for a scalar", 4, [](UA_Variant& v) { v.data = nullptr; },
       "field ::brixlcsif::SaMeasurements_medium.implementations_fb_main_cell_sttlm_stsimulationmode_"
       "esasimulationmode: expected a value of data type Int32, received an empty array"},
  };
  // Each case starts from fresh records, so only one record is spoiled at a time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediumRecords m(1);
    c.spoil(m.records[c.node].value);
    gen::SaMeasurements_medium target;
    try {
      target.setOpcUaDataValues(m.records.data());
      ADD_FAILURE() << "no type error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

// An array field takes whatever length the server sends. If the target's storage is shared with a
// vector handed out earlier, new storage is allocated; if the target alone holds it, it is
// refilled in place, even going from 8 elements to 6.
TEST(OpcUaEntity, ArrayFieldsTakeTheServersLengthAndNeverWriteSharedStorage) {
  gen::PsMeasurements source;
  gen::PsMeasurements target;
  // Sets source's field, copies all 30 records to a local array, reads them into target and
  // returns target's field, which shares target's storage.
  auto refill = [&](std::vector<double> values) {
    source.setImplementations_fb_main_ps_sttlm_lrcurractuatorlength(doubles(values));
    const UA_DataValue* r = source.getOpcUaDataValues();
    std::array<UA_DataValue, 30> records;
    std::memcpy(records.data(), r, sizeof(records));
    target.setOpcUaDataValues(records.data());
    return target.getImplementations_fb_main_ps_sttlm_lrcurractuatorlength();
  };
  EXPECT_EQ(refill({1, 2, 3, 4}).size(), 4u);
  // held shares target's four-element storage, so the next read must not write into it.
  auto held = target.getImplementations_fb_main_ps_sttlm_lrcurractuatorlength();
  auto eight = refill({8, 7, 6, 5, 4, 3, 2, 1});
  EXPECT_EQ(eight.size(), 8u);
  EXPECT_EQ(held[0], 1.0) << "a vector handed out before keeps its elements";
  EXPECT_NE(eight.data(), held.data());
  // Dropping both outside references leaves target as the only owner of the eight-element storage.
  held = {};
  eight = {};
  const double* alone = target.getImplementations_fb_main_ps_sttlm_lrcurractuatorlength().data();
  auto six = refill({6, 6, 6, 6, 6, 6});
  EXPECT_EQ(six.data(), alone) << "storage held alone is refilled in place";
  EXPECT_EQ(six.size(), 6u);
  six = {};
  // An empty array from the server empties the field.
  EXPECT_EQ(refill({}).size(), 0u);

  // A scalar of the array's type empties the field.
  UA_DataValue records[30];
  std::memcpy(records, source.getOpcUaDataValues(), sizeof(records));
  double scalar = 2.0;
  // Length 0 with data that is not the sentinel is a scalar variant; as a Double it is accepted
  // for the array field and empties it.
  records[0].value.arrayLength = 0;
  records[0].value.data = &scalar;
  target.setOpcUaDataValues(records);
  EXPECT_EQ(target.getImplementations_fb_main_ps_sttlm_lrcurractuatorlength().size(), 0u);

  // The type is still checked when a scalar arrives for an array field.
  records[0].value.type = &UA_TYPES[UA_TYPES_FLOAT];
  try {
    target.setOpcUaDataValues(records);
    ADD_FAILURE() << "no type error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "field ::brixlcsif::PsMeasurements.implementations_fb_main_ps_sttlm_lrcurractuatorlength: "
                           "expected data type Double, received Float");
  }
}

}  // namespace
