// The Fast DDS type supports of every topic type, called the way Fast DDS calls them.
#include <gtest/gtest.h>

#include <fastdds/dds/topic/TypeSupport.hpp>

#include "TopicTypes.h"

namespace ddstest {
namespace {

using eprosima::fastrtps::rtps::InstanceHandle_t;
using eprosima::fastrtps::rtps::SerializedPayload_t;

// An empty fixture; TYPED_TEST_SUITE runs each test below once per type in AllTopicTypes, naming
// each run with TopicTypeName.
template <class Topic>
class TypeSupportTest : public ::testing::Test {};

TYPED_TEST_SUITE(TypeSupportTest, AllTopicTypes, TopicTypeName);

TYPED_TEST(TypeSupportTest, DescribesAKeylessBoundedType) {
  using Sample = typename TypeParam::Sample;
  typename TypeParam::TypeSupport type;
  EXPECT_STREQ(type.getName(), Sample::TYPE_NAME);
  // rfind with position 0 returns 0 only when the name starts with the prefix.
  EXPECT_EQ(std::string(type.getName()).rfind("generated::dds_::", 0), 0u);
  // m_typeSize, the bound Fast DDS sizes payloads with, must equal the topic's maxSize.
  EXPECT_EQ(type.m_typeSize, TypeParam::maxSize);
  EXPECT_FALSE(type.m_isGetKeyDefined);
  EXPECT_FALSE(type.auto_fill_type_object());
  EXPECT_FALSE(type.auto_fill_type_information());
  EXPECT_TRUE(type.is_bounded());
  EXPECT_FALSE(type.is_plain());
  EXPECT_FALSE(type.construct_sample(nullptr));

  // createData must yield a default-valued sample, and deleteData releases it.
  void* data = type.createData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(*static_cast<Sample*>(data) == Sample());
  InstanceHandle_t handle;
  // No key is defined, so getKey returns false and leaves the handle undefined.
  EXPECT_FALSE(type.getKey(data, &handle, false));
  EXPECT_FALSE(handle.isDefined());
  type.deleteData(data);
}

TYPED_TEST(TypeSupportTest, SerializesXcdr1IntoTheAnnouncedPayloadSize) {
  using Sample = typename TypeParam::Sample;
  typename TypeParam::TypeSupport type;
  Sample sample = filledSample<Sample>(2);
  // The size Fast DDS asks for before writing must equal the serialized XCDR1 length.
  EXPECT_EQ(type.getSerializedSizeProvider(&sample)(), TypeParam::xcdr1Length);

  // A payload sized to the announced bound must be enough for serialize.
  SerializedPayload_t payload(type.m_typeSize);
  ASSERT_TRUE(type.serialize(&sample, &payload));
  EXPECT_EQ(payload.length, TypeParam::xcdr1Length);
  EXPECT_EQ(payload.encapsulation, CDR_LE);
  EXPECT_EQ(payload.data[1], 0x01);

  Sample decoded;
  // Setting CDR_BE beforehand shows deserialize takes the byte order from the payload's data and
  // writes it back to the encapsulation field.
  payload.encapsulation = CDR_BE;
  ASSERT_TRUE(type.deserialize(&payload, &decoded));
  EXPECT_TRUE(decoded == sample);
  EXPECT_EQ(payload.encapsulation, CDR_LE);  // the payload's byte order, as read

  // A buffer one byte short fails serialize, and a payload with its length shortened by one fails
  // deserialize.
  SerializedPayload_t small(TypeParam::xcdr1Length - 1);
  EXPECT_FALSE(type.serialize(&sample, &small));
  payload.length -= 1;
  EXPECT_FALSE(type.deserialize(&payload, &decoded));
}

TYPED_TEST(TypeSupportTest, DeserializesEitherVersionByItsHeader) {
  using Sample = typename TypeParam::Sample;
  using Support = typename TypeParam::TypeSupport;
  Support type;
  const Sample sample = filledSample<Sample>(4);
  SerializedPayload_t payload(type.m_typeSize);
  // encodeInto writes XCDR2 directly; deserialize then has to recognise the version from the
  // payload header alone.
  ASSERT_TRUE(Support::encodeInto(&sample, &payload, orv::dax::icd::dds::cdr::Version::XCDR2));
  EXPECT_EQ(payload.length, TypeParam::xcdr2Length);
  EXPECT_EQ(payload.data[1], 0x09);  // D_CDR2_LE
  Sample decoded;
  ASSERT_TRUE(type.deserialize(&payload, &decoded));
  EXPECT_TRUE(decoded == sample);
}

TEST(TypeSupportRegistration, TwoObjectsOfOneTypeCompareEqual) {
  // Fast DDS accepts a second registration of a name only for an equal type support.
  eprosima::fastdds::dds::TypeSupport first(new generated::dds_::toskstubif::AltAzPubSubType());
  eprosima::fastdds::dds::TypeSupport second(new generated::dds_::toskstubif::AltAzPubSubType());
  EXPECT_TRUE(first == second);
}

}  // namespace
}  // namespace ddstest
