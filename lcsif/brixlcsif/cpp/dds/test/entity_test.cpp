// The DDS data entities: views onto the sample, fixed-length setters, owned and borrowed samples.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "brixlcsif/memory/PsMeasurementsMemory.h"
#include "brixlcsif/memory/SaMeasurements_fastMemory.h"
#include "brixlcsif/memory/SaMeasurements_mediumMemory.h"
#include "brixlcsif/memory/SaMeasurements_slowMemory.h"
#include "generated/ddsimpl/brixlcsif/PsMeasurements.h"
#include "generated/ddsimpl/brixlcsif/SaMeasurements_fast.h"
#include "generated/ddsimpl/brixlcsif/SaMeasurements_medium.h"
#include "generated/ddsimpl/brixlcsif/SaMeasurements_slow.h"

namespace {

using orv::dax::shared_vector;
using Fast = generated::ddsimpl::brixlcsif::SaMeasurements_fast;
using Ps = generated::ddsimpl::brixlcsif::PsMeasurements;

// Builds n consecutive values from first, so doubles(3, 10.0) gives 10, 11 and 12, and freezes
// them into the read-only shared_vector that the setters take.
shared_vector<const double> doubles(std::size_t n, double first) {
  shared_vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = first + double(i);
  return freeze(v);
}

// Every field from another binding's entity and back, and through clone and cloneKey.
template <class Interface, class Entity, class Memory>
void expectFieldsTravel() {
  // Labels any failure with the entity's type, because the one body runs for four topic types.
  SCOPED_TRACE(typeid(Entity).name());
  Memory source;
  brixlcsif::memory::fill(source, 3);
  Entity entity;
  // Assigning through the interface reference runs the interface's field-by-field assignment from
  // another binding rather than the entity's own copy assignment.
  static_cast<Interface&>(entity) = source;
  EXPECT_EQ(brixlcsif::memory::firstDifference(entity, source), "");
  Memory back;
  // The reverse direction: the memory binding reads every field back out of the DDS entity and
  // must match the filled source.
  static_cast<Interface&>(back) = entity;
  EXPECT_EQ(brixlcsif::memory::firstDifference(back, source), "");
  // Assigning an entity to itself through the interface keeps every field.
  static_cast<Interface&>(entity) = static_cast<const Interface&>(entity);
  EXPECT_EQ(brixlcsif::memory::firstDifference(entity, source), "");

  // The clone must carry the same fields but its own DDS sample, which the address comparison
  // below checks.
  auto clone = entity.clone();
  EXPECT_EQ(brixlcsif::memory::firstDifference(*clone, source), "");
  EXPECT_NE(dynamic_cast<Entity&>(*clone).getDdsSample(), entity.getDdsSample());
  // A default entity serves both as the expected result of cloneKey and as proof that a new sample
  // equals a value-initialised DdsType.
  const Entity zero;
  // For these keyless types cloneKey carries none of the source's fields, so it matches the zero
  // entity.
  EXPECT_EQ(brixlcsif::memory::firstDifference(*entity.cloneKey(), zero), "");
  EXPECT_TRUE(*zero.getDdsSample() == typename Entity::DdsType());
  // With no key, keyEquals is false even for an entity compared with itself or with its own clone.
  EXPECT_FALSE(entity.hasKey());
  EXPECT_FALSE(entity.keyEquals(entity));
  EXPECT_FALSE(entity.keyEquals(*clone));
}

// Template arguments are, in order, the interface, the DDS entity and the memory binding of the
// same topic type.
TEST(DdsEntity, EveryFieldOfEveryTypeTravelsBetweenBindings) {
  expectFieldsTravel<brixlcsif::PsMeasurements, Ps, brixlcsif::memory::PsMeasurementsMemory>();
  expectFieldsTravel<brixlcsif::SaMeasurements_slow, generated::ddsimpl::brixlcsif::SaMeasurements_slow,
                     brixlcsif::memory::SaMeasurements_slowMemory>();
  expectFieldsTravel<brixlcsif::SaMeasurements_medium, generated::ddsimpl::brixlcsif::SaMeasurements_medium,
                     brixlcsif::memory::SaMeasurements_mediumMemory>();
  expectFieldsTravel<brixlcsif::SaMeasurements_fast, Fast, brixlcsif::memory::SaMeasurements_fastMemory>();
}

TEST(DdsEntity, NewEntitiesReadZero) {
  Fast entity;
  // A new owning entity starts from a default DdsType, so scalars read 0 and every element of the
  // 15-element force array reads 0.0.
  EXPECT_TRUE(*entity.getDdsSample() == Fast::DdsType());
  EXPECT_EQ(entity.getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(), 0u);
  const auto forces = entity.getImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint();
  // ASSERT stops the test before the loop if the length differs, so the loop never reads past the
  // view.
  ASSERT_EQ(forces.size(), 15u);
  for (double f : forces) EXPECT_EQ(f, 0.0);
}

TEST(DdsEntity, ArrayGettersViewTheSample) {
  Fast entity;
  const auto view = entity.getImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint();
  ASSERT_EQ(view.size(), 15u);
  // The getter returns a view onto the sample's own storage, shown by the equal data pointers, not
  // a copy.
  EXPECT_EQ(view.data(), entity.getDdsSample()->implementations_fb_main_sa_sttlm_lrappliedforcesetpoint().data());
  // doubles(15, 10.0) writes 10 to 24, so element 14 of the view taken before the set reads 24.
  entity.setImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint(doubles(15, 10.0));
  EXPECT_EQ(view[14], 24.0);  // a later set shows through an earlier view
  // Handing back the field's own view copies nothing and raises nothing.
  entity.setImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint(view);
  EXPECT_EQ(view[0], 10.0);
  // The views share an owner that frees nothing: they never hold the sample.
  EXPECT_EQ(view.total(), 15u);
  EXPECT_EQ(view.offset(), 0u);
}

TEST(DdsEntity, ArraySettersTakeExactlyTheFixedLength) {
  Ps entity;
  // The PS setpoint array holds exactly 18 values; doubles(18, 1.0) fills it with 1 to 18.
  entity.setImplementations_fb_main_ps_sttlm_lrappliedsetpoint(doubles(18, 1.0));
  // One short, one long, empty and an unrelated 6 must each throw out_of_range with this message;
  // a set that returns normally is recorded as a failure with its length.
  for (std::size_t length : {17u, 19u, 0u, 6u}) {
    try {
      entity.setImplementations_fb_main_ps_sttlm_lrappliedsetpoint(doubles(length, 100.0));
      ADD_FAILURE() << length;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid size for fixed size array");
    }
  }
  // The array still holds 1 to 18 after the refused sets, so a refused set writes nothing.
  const auto grid = entity.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint();
  for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(grid[i], 1.0 + double(i));
  EXPECT_EQ(entity.getDdsSample()->implementations_fb_main_ps_sttlm_lrappliedsetpoint()[17], 18.0);

  // A view of another entity's array is copied; swap copies the same way and leaves v alone.
  Ps other;
  // The two entities have separate samples, so setting from entity's view copies the values:
  // element 5 reads 6.
  other.setImplementations_fb_main_ps_sttlm_lrappliedsetpoint(entity.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint());
  EXPECT_EQ(other.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint()[5], 6.0);
  auto v = doubles(18, 50.0);
  const double* before = v.data();
  // swap leaves v with its own storage and its values 50 to 67, while other's array now reads 50
  // to 67, so the values are copied rather than exchanged.
  other.swapImplementations_fb_main_ps_sttlm_lrappliedsetpoint(v);
  EXPECT_EQ(v.data(), before);
  EXPECT_EQ(v[0], 50.0);
  EXPECT_EQ(other.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint()[17], 67.0);
  // entity's array is unchanged by what was done to other.
  EXPECT_EQ(entity.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint()[17], 18.0);
}

TEST(DdsEntity, ABorrowedSampleStaysWithItsOwner) {
  // The test keeps ownership of this sample in a unique_ptr, standing in for a sample handed out
  // on loan.
  auto loaned = std::make_unique<Fast::DdsType>();
  loaned->implementations_fb_main_sa_sttlm_ltappliedforcetimestamp(7);
  std::unique_ptr<brixlcsif::SaMeasurements_fast> clone;
  {
    // Built from a raw pointer, the entity borrows the sample: reads and writes go to that same
    // object.
    Fast borrowed(loaned.get());
    EXPECT_EQ(borrowed.getDdsSample(), loaned.get());
    borrowed.setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(8);
    // The clone copies the sample, so it stays usable after the loaned sample is freed below.
    clone = borrowed.clone();
  }  // the borrowing entity leaves the sample alone
  // The set through the borrowing entity reached the loaned sample, and the entity's destruction
  // left it intact.
  EXPECT_EQ(loaned->implementations_fb_main_sa_sttlm_ltappliedforcetimestamp(), 8u);
  loaned.reset();  // the loan returns; the clone keeps its own copy
  EXPECT_EQ(clone->getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(), 8u);
}

TEST(DdsEntity, AssignmentFromASampleAndMoveAssignment) {
  Fast::DdsType sample;
  sample.implementations_fb_main_sa_sttlm_lrappliedforcesetpoint()[3] = 3.5;
  Fast target;
  const auto view = target.getImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint();
  // Assigning a DdsType copies its values into the entity's own sample; the earlier view sees 3.5
  // because that sample stays where it was.
  target = sample;
  EXPECT_EQ(view[3], 3.5);
  EXPECT_NE(target.getDdsSample(), &sample);

  // A placeholder over no sample takes over a borrowing entity (as a loaned entity does).
  Fast slot{Fast::SamplePtr(nullptr, &orv::dax::icd::dds::noOpDeleter<Fast::DdsType>)};
  // A null SamplePtr with the no-op deleter gives an entity with no sample, and its array getters
  // return an empty view instead of dereferencing.
  EXPECT_EQ(slot.getDdsSample(), nullptr);
  EXPECT_TRUE(slot.getImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint().empty());
  Fast borrowed(&sample);
  // Move assignment hands over the sample pointer with its deleter and leaves the source with no
  // sample.
  slot = std::move(borrowed);
  EXPECT_EQ(slot.getDdsSample(), &sample);
  EXPECT_EQ(borrowed.getDdsSample(), nullptr);
  EXPECT_EQ(slot.getImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint()[3], 3.5);
  // An owning entity moved over it frees nothing of the borrowed sample.
  Fast owner;
  owner.setImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(9);
  slot = std::move(owner);
  EXPECT_EQ(slot.getImplementations_fb_main_sa_sttlm_ltappliedforcetimestamp(), 9u);
  // The borrowed sample is still readable after slot was overwritten, so the no-op deleter that
  // came with it freed nothing.
  EXPECT_EQ(sample.implementations_fb_main_sa_sttlm_lrappliedforcesetpoint()[3], 3.5);
}

TEST(DdsEntity, AnotherBindingsArrayOfTheWrongLengthIsRefused) {
  brixlcsif::memory::SaMeasurements_fastMemory source;
  // The memory binding accepts a 14-element force array, one short of the DDS type's fixed 15.
  brixlcsif::memory::fill(source, 2);
  source.setImplementations_fb_main_sa_sttlm_lrappliedforcesetpoint(doubles(14, 0.0));
  Fast entity;
  // Assigning it into the DDS entity applies the fixed-length check and throws out_of_range.
  EXPECT_THROW(static_cast<brixlcsif::SaMeasurements_fast&>(entity) = source, std::out_of_range);
}

}  // namespace
