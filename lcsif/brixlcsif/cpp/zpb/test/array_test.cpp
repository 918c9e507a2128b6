/*
 * Tests array fields of the generated ZPB entities. Double, int32 and float getters return views
 * into the entity's own storage, while uint16 and bool getters return independent copies. Further
 * tests cover how setters treat sub-views, views of the same field, and element counts beyond int.
 * A final test checks that uint16 fields keep only the low 16 bits of wider values on the wire.
 * vectorOf builds inputs and elements turns any view into a std::vector, so the checks compare
 * contents rather than pointers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Brixlcsif.pb.h"
#include "Topics.h"

namespace {

using brixlcsif::zpb::PsMeasurementsImpl;
using brixlcsif::zpb::SaMeasurements_fastImpl;
using orv::dax::shared_vector;

// Copies values into a new mutable shared_vector of the same size and returns its frozen const
// view, which is the form the setters accept.
template <class E>
shared_vector<const E> vectorOf(std::vector<E> values) {
  shared_vector<E> v(values.size());
  for (size_t i = 0; i < values.size(); ++i) v[i] = values[i];
  return orv::dax::freeze(v);
}

// Copies the elements between begin and end, so equality checks compare values rather than view
// objects.
template <class E>
std::vector<E> elements(const shared_vector<const E>& v) {
  return std::vector<E>(v.begin(), v.end());
}

TEST(ArrayField, DoubleGetterViewsTheFieldsStorage) {
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_lrmirrorpos(vectorOf<double>({1, 2, 3}));
  auto a = e.getImplementations_fb_main_ps_sttlm_lrmirrorpos();
  auto b = e.getImplementations_fb_main_ps_sttlm_lrmirrorpos();
  // Two reads give the same data pointer, so the getter hands out a view of the stored field and
  // does not build a new buffer each time.
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a.offset(), 0u);
  EXPECT_EQ(a.size(), 3u);
  // total may be larger than size: the storage can hold more than the three visible elements.
  EXPECT_GE(a.total(), 3u);
  // A later value of the same length lands in the same storage, so the view shows it.
  e.setImplementations_fb_main_ps_sttlm_lrmirrorpos(vectorOf<double>({7, 8, 9}));
  // The view a was taken before the second set but now reads 7, 8, 9. This holds because the new
  // value has the same length of 3 and is written into the same storage.
  EXPECT_EQ(elements(a), (std::vector<double>{7, 8, 9}));
}

TEST(ArrayField, Int32AndFloatGettersAreViewsToo) {
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_nactuatorfsm_status(vectorOf<int32_t>({-1, 2}));
  e.setImplementations_fb_main_ps_sttlm_rtemperaturehexapod(vectorOf<float>({1.5f}));
  EXPECT_EQ(e.getImplementations_fb_main_ps_sttlm_nactuatorfsm_status().data(),
            e.getImplementations_fb_main_ps_sttlm_nactuatorfsm_status().data());
  EXPECT_EQ(e.getImplementations_fb_main_ps_sttlm_rtemperaturehexapod().data(),
            e.getImplementations_fb_main_ps_sttlm_rtemperaturehexapod().data());
}

TEST(ArrayField, Uint16AndBoolGettersReturnIndependentCopies) {
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_nfielddeviceshealth(vectorOf<uint16_t>({1, 65535}));
  e.setImplementations_fb_main_ps_sttlm_stglobalhealth_nallbits(vectorOf<bool>({true, false, true}));
  auto health = e.getImplementations_fb_main_ps_sttlm_nfielddeviceshealth();
  auto bits = e.getImplementations_fb_main_ps_sttlm_stglobalhealth_nallbits();
  // Each call gives a different pointer, so these getters build a fresh buffer every time.
  EXPECT_NE(health.data(), e.getImplementations_fb_main_ps_sttlm_nfielddeviceshealth().data());
  EXPECT_NE(bits.data(), e.getImplementations_fb_main_ps_sttlm_stglobalhealth_nallbits().data());
  // total equals the element count (2 and 3), so each copy holds exactly the stored elements and
  // nothing more.
  EXPECT_EQ(health.total(), 2u);
  EXPECT_EQ(bits.total(), 3u);
  e.setImplementations_fb_main_ps_sttlm_nfielddeviceshealth(vectorOf<uint16_t>({5, 6}));
  e.setImplementations_fb_main_ps_sttlm_stglobalhealth_nallbits(vectorOf<bool>({false, false, false}));
  // The later sets do not reach health or bits, which still hold the values they had when they
  // were read.
  EXPECT_EQ(elements(health), (std::vector<uint16_t>{1, 65535}));
  EXPECT_EQ(elements(bits), (std::vector<bool>{true, false, true}));
}

TEST(ArrayField, AnyLengthIsStored) {
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_lrcurractuatorlength(vectorOf<double>({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(e.getImplementations_fb_main_ps_sttlm_lrcurractuatorlength().size(), 7u);
  // A default-constructed shared_vector is empty. Setting it clears the field instead of keeping
  // the seven earlier elements.
  e.setImplementations_fb_main_ps_sttlm_lrcurractuatorlength(shared_vector<const double>());
  EXPECT_TRUE(e.getImplementations_fb_main_ps_sttlm_lrcurractuatorlength().empty());
}

TEST(ArrayField, SetterTakesOnlyTheVisibleElements) {
  shared_vector<double> storage(5);
  for (size_t i = 0; i < 5; ++i) storage[i] = static_cast<double>(i);
  // Over storage 0, 1, 2, 3, 4 this view starts at offset 1 with size 3, so it shows 1, 2, 3.
  shared_vector<const double> middle(std::shared_ptr<const double>(orv::dax::freeze(storage).owner()), 1, 3, 4);
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_lrcurrmirrorpos(middle);
  // Only the visible elements at offsets 1 to 3 are stored; elements 0 and 4 are left out.
  EXPECT_EQ(elements(e.getImplementations_fb_main_ps_sttlm_lrcurrmirrorpos()), (std::vector<double>{1, 2, 3}));
}

TEST(ArrayField, SwapCopiesAndLeavesTheArgumentAlone) {
  shared_vector<double> storage(4);
  for (size_t i = 0; i < 4; ++i) storage[i] = 10.0 + static_cast<double>(i);
  // The storage holds 10, 11, 12, 13. The view starts at offset 1 with size 2, so it shows 11 and
  // 12.
  shared_vector<const double> v(std::shared_ptr<const double>(orv::dax::freeze(storage).owner()), 1, 2, 3);
  const double* before = v.data();
  PsMeasurementsImpl e;
  e.swapImplementations_fb_main_ps_sttlm_lrmirrorpos(v);
  // After swap, v still has its old pointer, offset and size, so the swap copies into the entity
  // rather than exchanging storage.
  EXPECT_EQ(v.data(), before);
  EXPECT_EQ(v.offset(), 1u);
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(elements(e.getImplementations_fb_main_ps_sttlm_lrmirrorpos()), (std::vector<double>{11, 12}));
  // The field has its own buffer and does not share v's storage.
  EXPECT_NE(e.getImplementations_fb_main_ps_sttlm_lrmirrorpos().data(), v.data());
}

// Setting a field from its own view: the storage is kept and every value survives,
// so views taken before still read the same values.
TEST(ArrayField, SetFromItsOwnViewKeepsValuesAndStorage) {
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_lrappliedsetpoint(vectorOf<double>({1, 2, 3, 4}));
  auto before = e.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint();
  // These three steps each feed the field its own contents: a set from its own view, a swap with
  // its own view, and a self-assignment through the interface.
  e.setImplementations_fb_main_ps_sttlm_lrappliedsetpoint(e.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint());
  auto v = e.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint();
  e.swapImplementations_fb_main_ps_sttlm_lrappliedsetpoint(v);
  static_cast<brixlcsif::PsMeasurements&>(e) = e;
  // The data pointer is unchanged after all three steps, so none of them reallocated the storage.
  EXPECT_EQ(e.getImplementations_fb_main_ps_sttlm_lrappliedsetpoint().data(), before.data());
  EXPECT_EQ(elements(before), (std::vector<double>{1, 2, 3, 4}));

  // The uint16 getter returns a copy, so here the setter reads from a separate buffer; the values
  // 9, 8 must still come through.
  e.setImplementations_fb_main_ps_sttlm_nfielddeviceshealth(vectorOf<uint16_t>({9, 8}));
  e.setImplementations_fb_main_ps_sttlm_nfielddeviceshealth(
      e.getImplementations_fb_main_ps_sttlm_nfielddeviceshealth());
  EXPECT_EQ(elements(e.getImplementations_fb_main_ps_sttlm_nfielddeviceshealth()), (std::vector<uint16_t>{9, 8}));
}

// A tail view of the field read into its head: each element is read before it is overwritten.
TEST(ArrayField, SetFromATailViewOfItself) {
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_lrmirrorpos(vectorOf<double>({1, 2, 3, 4, 5}));
  auto whole = e.getImplementations_fb_main_ps_sttlm_lrmirrorpos();
  // The tail starts at offset 2 with 3 elements, so it shows 3, 4, 5 from the same storage the
  // setter writes into.
  shared_vector<const double> tail(whole.owner(), 2, 3, whole.total() - 2);
  e.setImplementations_fb_main_ps_sttlm_lrmirrorpos(tail);
  // The field shrinks to the tail's size of 3.
  EXPECT_EQ(elements(e.getImplementations_fb_main_ps_sttlm_lrmirrorpos()), (std::vector<double>{3, 4, 5}));
}

// A count the field's int cannot hold is refused before anything is read or cleared.
TEST(ArrayField, SetterRefusesMoreElementsThanAFieldCanHold) {
  PsMeasurementsImpl e;
  e.setImplementations_fb_main_ps_sttlm_lrmirrorpos(vectorOf<double>({1}));
  // This count is one past INT_MAX, so it cannot fit in an int.
  const std::size_t tooMany = static_cast<std::size_t>(INT_MAX) + 1;
  // The view claims tooMany elements over a one-element buffer. The setter has to reject it from
  // the count alone, because reading that many elements would run past the buffer.
  shared_vector<const double> claimed(vectorOf<double>({2}).owner(), 0, tooMany, tooMany);
  EXPECT_THROW(e.setImplementations_fb_main_ps_sttlm_lrmirrorpos(claimed), std::length_error);
  // The earlier value 1 is still there after the refused set.
  EXPECT_EQ(elements(e.getImplementations_fb_main_ps_sttlm_lrmirrorpos()), (std::vector<double>{1}));
}

TEST(Uint16Field, StoredValuesReadAsTheirLow16Bits) {
  brixlcsif::memory::SaMeasurements_fastMemory source;
  // Filling every field lets toByteArray succeed, since encoding fails while any scalar is unset.
  brixlcsif::memory::fill(source, 1);
  SaMeasurements_fastImpl e;
  e.copy(source);
  std::string bytes;
  ASSERT_TRUE(e.toByteArray(bytes));
  // The generated protobuf message parses the same bytes and lets these uint16 fields be set to
  // values wider than 16 bits.
  generated::zpb::brixlcsif::SaMeasurements_fast wide;
  ASSERT_TRUE(wide.ParseFromString(bytes));
  wide.set_implementations_fb_main_cell_sttlm_nstatusptp(0x1FFFFu);
  wide.set_implementations_fb_main_sa_sttlm_nfielddeviceshealth(0, 0x12345u);
  ASSERT_TRUE(e.fromByteArray(wide.SerializeAsString()));
  // 0x1FFFF reads back as 0xFFFF and 0x12345 reads back as 0x2345. The high bits are dropped
  // rather than clamped: clamping would have given 0xFFFF for both.
  EXPECT_EQ(e.getImplementations_fb_main_cell_sttlm_nstatusptp(), 0xFFFFu);
  EXPECT_EQ(e.getImplementations_fb_main_sa_sttlm_nfielddeviceshealth()[0], 0x2345u);
}

}  // namespace
