/*
 * Tests the ZPB byte encoding against a fixed sample and its failure paths. Encoding refuses an
 * entity with unset scalars. Encoding into a zmq frame resizes the frame to the encoded length.
 * Parsing replaces all earlier content. Truncated or malformed bytes, sizes too large to count,
 * and null data all fail to parse. medium() builds the fully set entity whose encoding must equal
 * kMediumBytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "Brixlcsif.pb.h"
#include "Topics.h"

namespace {

using brixlcsif::zpb::PsMeasurementsImpl;
using brixlcsif::zpb::SaMeasurements_mediumImpl;
using brixlcsif::zpb::SaMeasurements_slowImpl;

// Builds a byte string from literal values, so a sample can contain zero bytes.
std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// Sets all five scalars of SaMeasurements_medium (kScalars is 5 in Topics), so the entity is
// complete enough to encode.
std::unique_ptr<SaMeasurements_mediumImpl> medium() {
  auto e = std::make_unique<SaMeasurements_mediumImpl>();
  e->setImplementations_fb_main_cell_sttlm_esaactuatorstate(1);
  e->setImplementations_fb_main_cell_sttlm_esapowerstate(2);
  e->setImplementations_fb_main_cell_sttlm_econtrolstate(3);
  e->setImplementations_fb_main_cell_sttlm_stdegradedmode_bsa_degradedmodeenable(true);
  e->setImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(-1);
  return e;
}

const std::string kMediumBytes =
    bytes({0x0D, 1, 0, 0, 0, 0x15, 2, 0, 0, 0, 0x1D, 3, 0, 0, 0, 0x20, 1, 0x2D, 0xFF, 0xFF, 0xFF, 0xFF});

TEST(Bytes, GoldenSample) {
  std::string encoded;
  ASSERT_TRUE(medium()->toByteArray(encoded));
  EXPECT_EQ(encoded, kMediumBytes);
  SaMeasurements_mediumImpl parsed;
  ASSERT_TRUE(parsed.fromByteArray(kMediumBytes));
  // Reading back -1 shows that a negative value survives the round trip.
  EXPECT_EQ(parsed.getImplementations_fb_main_cell_sttlm_stsimulationmode_esasimulationmode(), -1);
}

TEST(Bytes, IncompleteEntityIsNotEncoded) {
  SaMeasurements_mediumImpl partial;
  partial.setImplementations_fb_main_cell_sttlm_esaactuatorstate(1);
  std::string encoded = "unchanged";
  // Only one of the five scalars is set, so both overloads return false. A PsMeasurements entity
  // with none of its 14 scalars set fails too.
  EXPECT_FALSE(partial.toByteArray(encoded));
  zmq::message_t frame(3);
  EXPECT_FALSE(partial.toByteArray(frame));
  EXPECT_FALSE(PsMeasurementsImpl().toByteArray(encoded));
}

TEST(Bytes, FrameIsRebuiltToTheEncodedSize) {
  // The frame starts at 100 bytes. After encoding it must equal the sample exactly, so it is
  // rebuilt to the encoded length rather than partly overwritten.
  zmq::message_t frame(std::string(100, 'x'));
  ASSERT_TRUE(medium()->toByteArray(frame));
  EXPECT_EQ(frame.to_string(), kMediumBytes);
  SaMeasurements_slowImpl empty;
  // SaMeasurements_slow has no scalars, so an empty entity encodes to zero bytes and the frame
  // shrinks to size 0.
  ASSERT_TRUE(empty.toByteArray(frame));
  EXPECT_EQ(frame.size(), 0u);
}

TEST(Bytes, ParseReplacesTheWholeContent) {
  SaMeasurements_slowImpl e;
  e.setImplementations_fb_main_sa_sttlm_lraccelerationmax(
      orv::dax::shared_vector<const double>(new double[2]{1, 2}, 0, 2));
  // Empty input is a valid slow message. Parsing it clears the two-element array set before rather
  // than keeping it.
  ASSERT_TRUE(e.fromByteArray(std::string()));
  EXPECT_TRUE(e.getImplementations_fb_main_sa_sttlm_lraccelerationmax().empty());
}

TEST(Bytes, MissingScalarOrGarbageDoesNotParse) {
  SaMeasurements_mediumImpl e;
  EXPECT_FALSE(e.fromByteArray(kMediumBytes.substr(0, kMediumBytes.size() - 5)));  // last scalar cut off
  EXPECT_FALSE(e.fromByteArray(kMediumBytes.substr(0, kMediumBytes.size() - 1)));  // truncated value
  EXPECT_FALSE(e.fromByteArray(bytes({0xFF, 0xFF, 0xFF})));
}

// Sizes the parser's int cannot count, and null data, are refused before any byte is read.
TEST(Bytes, UnsafeSizesAndNullDataAreRefused) {
  const char one = 0;
  struct Case {
    const void* data;
    std::size_t size;
  } cases[] = {
      {&one, static_cast<std::size_t>(INT_MAX) + 1},
      {&one, SIZE_MAX},
      {&one, static_cast<std::size_t>(UINT32_MAX) + 1 + kMediumBytes.size()},  // wraps to a valid size
      {nullptr, 1},
      {nullptr, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SaMeasurements_slowImpl e;
    EXPECT_FALSE(e.fromByteArray(c.data, c.size)) << c.size;
  }
  SaMeasurements_slowImpl e;
  // A null pointer with size 0 is accepted as empty input. The slow topic has no required scalars,
  // so this parses.
  EXPECT_TRUE(e.fromByteArray(nullptr, 0));
}

}  // namespace
