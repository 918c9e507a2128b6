// Every topic type of both interfaces in both encodings: exact lengths within the announced
// maximum, round trips, both byte orders, and payloads that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "TopicTypes.h"
#include "dax/icd/dds/Cdr.h"

namespace ddstest {
namespace {

namespace cdr = orv::dax::icd::dds::cdr;
using Bytes = std::vector<unsigned char>;

// Encodes into a buffer of the type's maximum size, then shrinks the buffer to the length encode
// reports.
template <class Sample>
Bytes encoded(const Sample& sample, cdr::Version version) {
  Bytes bytes(Sample::MAX_SERIALIZED_SIZE);
  uint32_t length = 0;
  EXPECT_TRUE(cdr::encode(sample, bytes.data(), bytes.size(), version, length));
  bytes.resize(length);
  return bytes;
}

// Reverses every element of a payload in place, walking the members in its version.
struct ByteOrderSwapper {
  Bytes& out;
  cdr::Version version;
  std::size_t offset = 0;
  // The 4 skips the encapsulation header, so offsets count from the first byte after it, as
  // alignment does.
  void reverse(std::size_t size) {
    std::reverse(out.begin() + 4 + offset, out.begin() + 4 + offset + size);
    offset += size;
  }
  template <class E>
  void element() {
    // Alignment is the element size capped at 8 under XCDR1 and at 4 under XCDR2. For example, a
    // double at offset 4 moves to 8 in XCDR1 but stays at 4 in XCDR2.
    const std::size_t align = std::min<std::size_t>(sizeof(E), version == cdr::Version::XCDR1 ? 8 : 4);
    offset = (offset + align - 1) / align * align;
    reverse(sizeof(E));
  }
  template <class E, std::size_t N>
  void operator()(const std::array<E, N>&) {
    for (std::size_t i = 0; i < N; ++i) element<E>();
  }
  template <class E>
  void operator()(const E&) {
    element<E>();
  }
};

// The same payload in the other byte order: the header's identifier, the DHEADER and every element.
template <class Sample>
Bytes swapped(const Bytes& payload, cdr::Version version) {
  Bytes out = payload;
  // Flipping bit 0 of the second identifier byte switches between the little- and big-endian forms
  // of one encapsulation.
  out[1] ^= 1;  // CDR_LE <-> CDR_BE, D_CDR2_LE <-> D_CDR2_BE
  ByteOrderSwapper swapper{out, version};
  // The 4-byte DHEADER is reversed first and also counts toward the members' alignment offset.
  if (version == cdr::Version::XCDR2) swapper.reverse(4);
  // A default-constructed sample only supplies the member layout; its values are not read.
  Sample().forEachMember(swapper);
  return out;
}

template <class Topic>
class CdrRoundTrip : public ::testing::Test {};

TYPED_TEST_SUITE(CdrRoundTrip, AllTopicTypes, TopicTypeName);

TYPED_TEST(CdrRoundTrip, LengthsAreExactAndWithinTheMaximum) {
  using Sample = typename TypeParam::Sample;
  // The reported maximum must equal the table's value, and both exact lengths, from encoding and
  // from encodedSize, must fit within it.
  EXPECT_EQ(Sample::MAX_SERIALIZED_SIZE, TypeParam::maxSize);
  const Sample sample = filledSample<Sample>();
  EXPECT_EQ(encoded(sample, cdr::Version::XCDR1).size(), TypeParam::xcdr1Length);
  EXPECT_EQ(encoded(sample, cdr::Version::XCDR2).size(), TypeParam::xcdr2Length);
  EXPECT_EQ(cdr::encodedSize(sample, cdr::Version::XCDR1), TypeParam::xcdr1Length);
  EXPECT_EQ(cdr::encodedSize(sample, cdr::Version::XCDR2), TypeParam::xcdr2Length);
  EXPECT_LE(TypeParam::xcdr1Length, TypeParam::maxSize);
  EXPECT_LE(TypeParam::xcdr2Length, TypeParam::maxSize);
}

TYPED_TEST(CdrRoundTrip, BothVersionsAndByteOrdersDecodeToTheSameSample) {
  using Sample = typename TypeParam::Sample;
  // A default sample and two filled from different seeds, so zeros and distinct values both
  // round-trip.
  for (const Sample& sample : {Sample(), filledSample<Sample>(1), filledSample<Sample>(3)}) {
    for (auto version : {cdr::Version::XCDR1, cdr::Version::XCDR2}) {
      const Bytes little = encoded(sample, version);
      const Bytes big = swapped<Sample>(little, version);
      for (const Bytes* payload : {&little, &big}) {
        // decoded starts from another seed, so any member that decode fails to overwrite shows up
        // as a mismatch.
        Sample decoded = filledSample<Sample>(5);
        bool bigEndian = false;
        ASSERT_TRUE(cdr::decode(payload->data(), payload->size(), decoded, &bigEndian));
        EXPECT_TRUE(decoded == sample);
        // decode reports the payload's byte order, and only the swapped copy must read as
        // big-endian.
        EXPECT_EQ(bigEndian, payload == &big);
      }
    }
  }
}

TYPED_TEST(CdrRoundTrip, TruncatedPayloadsAndSmallBuffersAreRefused) {
  using Sample = typename TypeParam::Sample;
  const Sample sample = filledSample<Sample>();
  for (auto version : {cdr::Version::XCDR1, cdr::Version::XCDR2}) {
    const Bytes payload = encoded(sample, version);
    // Every proper prefix, the empty one included, must be refused by decode. Encoding into a
    // buffer that short must fail without touching the guard byte one past it.
    for (std::size_t length = 0; length < payload.size(); ++length) {
      Sample decoded;
      EXPECT_FALSE(cdr::decode(payload.data(), length, decoded)) << length;
      Bytes buffer(length + 1, 0xAB);
      uint32_t written = 0;
      EXPECT_FALSE(cdr::encode(sample, buffer.data(), length, version, written)) << length;
      EXPECT_EQ(buffer[length], 0xAB) << "wrote past the buffer";
    }
  }
}

TYPED_TEST(CdrRoundTrip, UnknownEncapsulationsAreRefused) {
  using Sample = typename TypeParam::Sample;
  // Only the two identifier bytes are overwritten; the XCDR1 body behind them stays as it is.
  Bytes payload = encoded(filledSample<Sample>(), cdr::Version::XCDR1);
  // PL_CDR, PL_CDR2, CDR2 (plain version 2), XML and garbage.
  for (uint16_t id : {0x0002, 0x0003, 0x0006, 0x0007, 0x000a, 0x000b, 0x0004, 0x0100, 0xffff}) {
    payload[0] = static_cast<unsigned char>(id >> 8);
    payload[1] = static_cast<unsigned char>(id);
    Sample decoded;
    EXPECT_FALSE(cdr::decode(payload.data(), payload.size(), decoded)) << id;
  }
}

// SaMeasurements_medium: three longs, a boolean (padded to the next long) and a long.
const Bytes MEDIUM_XCDR1 = {0x00, 0x01, 0x00, 0x00,  // CDR_LE
                            0x01, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff, 0x04, 0x03, 0x02, 0x01,
                            0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
// The DHEADER 0x14 counts the 20 member bytes after it: five 4-byte slots.
const Bytes MEDIUM_XCDR2 = {0x00, 0x09, 0x00, 0x00,  // D_CDR2_LE
                            0x14, 0x00, 0x00, 0x00,  // DHEADER: 20 bytes of members
                            0x01, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff, 0x04, 0x03, 0x02, 0x01,
                            0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};

// -2 shows sign extension as fe ff ff ff, and 0x01020304 shows byte order as 04 03 02 01.
generated::dds_::brixlcsif::SaMeasurements_medium goldenMedium() {
  generated::dds_::brixlcsif::SaMeasurements_medium sample;
  sample.implementations_fb_main_cell_sttlm_esaactuatorstate(1);
  sample.implementations_fb_main_cell_sttlm_esapowerstate(-2);
  sample.implementations_fb_main_cell_sttlm_econtrolstate(0x01020304);
  sample.implementations_fb_main_cell_sttlm_stdegradedmode_bsa_degradedmodeenable(true);
  sample.implementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(5);
  return sample;
}

TEST(CdrGolden, MediumInBothEncodings) {
  EXPECT_EQ(encoded(goldenMedium(), cdr::Version::XCDR1), MEDIUM_XCDR1);
  EXPECT_EQ(encoded(goldenMedium(), cdr::Version::XCDR2), MEDIUM_XCDR2);
}

// AltAz: XCDR1 aligns the doubles to 8, XCDR2 to 4 right after the DHEADER.
TEST(CdrGolden, AltAzInBothEncodings) {
  generated::dds_::toskstubif::AltAz sample;
  sample.alt(1.0);
  sample.az(-2.0);
  // Both encodings place alt directly after the header or the DHEADER, with no padding. The
  // DHEADER 0x10 counts the two 8-byte doubles.
  const Bytes xcdr1 = {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0x00, 0xc0};
  const Bytes xcdr2 = {0x00, 0x09, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0x00, 0xc0};
  EXPECT_EQ(encoded(sample, cdr::Version::XCDR1), xcdr1);
  EXPECT_EQ(encoded(sample, cdr::Version::XCDR2), xcdr2);
}

TEST(CdrDecode, BooleansOtherThanZeroOrOneAreRefused) {
  Bytes payload = MEDIUM_XCDR1;
  // Byte 16 is the boolean (4 header bytes plus three 4-byte longs), and 2 is not a valid boolean
  // value.
  payload[16] = 2;
  generated::dds_::brixlcsif::SaMeasurements_medium decoded;
  EXPECT_FALSE(cdr::decode(payload.data(), payload.size(), decoded));
}

TEST(CdrDecode, DelimitedPayloadsSkipAppendedMembersAndRefuseShortOnes) {
  using Medium = generated::dds_::brixlcsif::SaMeasurements_medium;
  // A newer writer's member after ours: the DHEADER covers it, the reader skips it.
  Bytes longer = MEDIUM_XCDR2;
  // Raises the DHEADER from 20 to 24 to cover the four appended bytes.
  longer[4] = 0x18;
  longer.insert(longer.end(), {0x09, 0x09, 0x09, 0x09});
  Medium decoded;
  ASSERT_TRUE(cdr::decode(longer.data(), longer.size(), decoded));
  EXPECT_TRUE(decoded == goldenMedium());
  // A DHEADER beyond the payload, or shorter than our members.
  for (unsigned char dheader : {0x1c, 0x10}) {
    Bytes bad = MEDIUM_XCDR2;
    bad[4] = dheader;
    EXPECT_FALSE(cdr::decode(bad.data(), bad.size(), decoded)) << int(dheader);
  }
  // Trailing bytes after a plain payload are padding.
  Bytes padded = MEDIUM_XCDR1;
  // Four zero bytes after the XCDR1 body must be accepted and ignored.
  padded.insert(padded.end(), {0, 0, 0, 0});
  ASSERT_TRUE(cdr::decode(padded.data(), padded.size(), decoded));
  EXPECT_TRUE(decoded == goldenMedium());
}

TEST(CdrDecode, PsTwoDimensionalArraysTravelAsEighteenDoubles) {
  generated::dds_::brixlcsif::PsMeasurements sample;
  // The first [3,6] member is member 13: after six double[6], a long[6] and six unsigned longs.
  auto& grid = sample.implementations_fb_main_ps_sttlm_lrappliedsetpoint();
  // The member is an 18-element std::array, the [3,6] grid flattened, so the wire carries 18
  // consecutive doubles.
  static_assert(std::tuple_size<std::remove_reference_t<decltype(grid)>>::value == 18, "");
  for (std::size_t i = 0; i < 18; ++i) grid[i] = double(i) + 0.5;
  const Bytes payload = encoded(sample, cdr::Version::XCDR1);
  // 4 header bytes plus six double[6] (288), a long[6] (24) and six unsigned longs (24) give 340.
  // The body offset 336 is a multiple of 8, so no padding comes before the grid.
  const std::size_t start = 4 + 6 * 6 * 8 + 6 * 4 + 6 * 4;  // already 8-aligned
  for (std::size_t i = 0; i < 18; ++i) {
    double value = 0;
    std::memcpy(&value, payload.data() + start + 8 * i, 8);
    EXPECT_EQ(value, double(i) + 0.5) << i;
  }
}

}  // namespace
}  // namespace ddstest
