/*
 * Checks the protobuf-backed ZPB entities for AltAz and DomeTemperature: the registered
 * Toskstubif.proto descriptor, the exact bytes each entity writes, round trips through std::string
 * and zmq::message_t, and how clone, cloneKey and copy carry values and has-bits. Every field is a
 * required double, so toByteArray reports false until all fields are set, and fromByteArray
 * rejects input that lacks one. The tagged() helper builds the expected bytes of one field, so
 * tests compare whole buffers.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Toskstubif.pb.h"
#include "toskstubif/memory/AltAzMemory.h"
#include "toskstubif/zpb/AltAzImpl.h"
#include "toskstubif/zpb/DomeTemperatureImpl.h"

namespace {

using google::protobuf::FieldDescriptor;
using toskstubif::zpb::AltAzImpl;
using toskstubif::zpb::DomeTemperatureImpl;

// Returns one key byte followed by the eight bytes of the double, which is the protobuf encoding
// of a 64-bit field. The key is (field number << 3) | 1, so 0x09 is field 1 and 0x11 is field 2.
std::string tagged(unsigned char tag, double value) {
  std::string out(1, static_cast<char>(tag));
  char raw[8];
  std::memcpy(raw, &value, 8);  // the wire form is little-endian, as this host
  return out + std::string(raw, 8);
}

TEST(StubSchema, DescriptorAsRegistered) {
  const auto* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName("Toskstubif.proto");
  ASSERT_NE(file, nullptr);
  google::protobuf::FileDescriptorProto proto;
  file->CopyTo(&proto);
  // Pins the size of the serialized descriptor, so any change to the schema fails here.
  EXPECT_EQ(proto.ByteSizeLong(), 138u);
  // With no syntax entry the descriptor describes a proto2 file, which is what permits the
  // required labels checked below.
  EXPECT_FALSE(proto.has_syntax());
  EXPECT_EQ(file->package(), "generated.zpb.toskstubif");
  ASSERT_EQ(file->dependency_count(), 2);
  EXPECT_EQ(file->dependency(0)->name(), "zpb.proto");
  EXPECT_EQ(file->dependency(1)->name(), "daxTypes.proto");
  ASSERT_EQ(file->message_type_count(), 2);

  struct Row {
    const char* message;
    const char* field;
    int number;
  };
  for (const Row& row : {Row{"AltAz", "alt", 1}, Row{"AltAz", "az", 2}, Row{"DomeTemperature", "temp", 1}}) {
    SCOPED_TRACE(row.field);
    const auto* msg = file->FindMessageTypeByName(row.message);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->full_name(), std::string("generated.zpb.toskstubif.") + row.message);
    const auto* f = msg->FindFieldByName(row.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->number(), row.number);
    EXPECT_EQ(f->label(), FieldDescriptor::LABEL_REQUIRED);
    EXPECT_EQ(f->type(), FieldDescriptor::TYPE_DOUBLE);
  }
  EXPECT_EQ(file->message_type(0)->name(), "AltAz");
  EXPECT_EQ(file->message_type(0)->field_count(), 2);
  EXPECT_EQ(file->message_type(1)->field_count(), 1);
}

TEST(StubZpbEntity, FieldsAreSetOneByOne) {
  AltAzImpl e;
  EXPECT_EQ(e.getAlt(), 0.0);
  EXPECT_EQ(e.getAz(), 0.0);
  std::string bytes;
  EXPECT_FALSE(e.toByteArray(bytes));  // nothing set: the required fields are missing
  e.setAz(1.5);
  EXPECT_EQ(e.getAlt(), 0.0);
  EXPECT_FALSE(e.toByteArray(bytes));  // alt still unset
  e.setAlt(-45.25);
  ASSERT_TRUE(e.toByteArray(bytes));
  // Fields are written in field-number order, alt before az, even though az was set first.
  EXPECT_EQ(bytes, tagged(0x09, -45.25) + tagged(0x11, 1.5));
}

TEST(StubZpbEntity, BytesRoundTripAndIncompleteBytesAreRefused) {
  AltAzImpl e;
  e.setAlt(12.5);
  e.setAz(270.0);
  std::string bytes;
  ASSERT_TRUE(e.toByteArray(bytes));
  // Two fields, each one key byte plus eight value bytes: 2 × 9 = 18.
  ASSERT_EQ(bytes.size(), 18u);
  AltAzImpl parsed;
  ASSERT_TRUE(parsed.fromByteArray(bytes.data(), bytes.size()));
  EXPECT_EQ(parsed.getAlt(), 12.5);
  EXPECT_EQ(parsed.getAz(), 270.0);
  // Nine bytes carrying only alt lack the required az, so parsing fails.
  EXPECT_FALSE(AltAzImpl().fromByteArray(tagged(0x09, 1.0)));

  DomeTemperatureImpl t;
  t.setTemp(11.75);
  // The frame starts out holding 40 bytes. After toByteArray it holds exactly the nine bytes of
  // temp, so none of the old content is kept.
  zmq::message_t frame(std::string(40, 'x'));
  ASSERT_TRUE(t.toByteArray(frame));
  EXPECT_EQ(frame.to_string(), tagged(0x09, 11.75));
  DomeTemperatureImpl back;
  ASSERT_TRUE(back.fromByteArray(frame.to_string()));
  EXPECT_EQ(back.getTemp(), 11.75);
}

TEST(StubZpbEntity, KeylessCloneAndCopy) {
  AltAzImpl e;
  e.setAlt(1.0);
  e.setAz(2.0);
  EXPECT_FALSE(e.hasKey());
  EXPECT_FALSE(e.keyEquals(e));
  std::string bytes;
  // With no key fields, the key clone carries no values: alt reads 0.0, and with its required
  // fields unset it cannot be serialized.
  auto key = e.cloneKey();
  EXPECT_EQ(key->getAlt(), 0.0);
  EXPECT_FALSE(dynamic_cast<AltAzImpl&>(*key).toByteArray(bytes));

  auto copy = e.clone();
  copy->setAlt(9.0);
  EXPECT_EQ(e.getAlt(), 1.0);
  EXPECT_EQ(copy->getAz(), 2.0);
  // The clone keeps the has-bits as well as the values, so it serializes.
  EXPECT_TRUE(dynamic_cast<AltAzImpl&>(*copy).toByteArray(bytes));

  // copy() accepts any AltAz, here the memory implementation, and reads it through the interface.
  toskstubif::memory::AltAzMemory other;
  other.setAlt(3.0);
  other.setAz(4.0);
  AltAzImpl target;
  target.copy(other);
  EXPECT_EQ(target.getAlt(), 3.0);
  EXPECT_TRUE(target.toByteArray(bytes));  // copy sets the has-bits too

  DomeTemperatureImpl t;
  EXPECT_FALSE(t.hasKey());
  EXPECT_FALSE(t.keyEquals(t));
}

}  // namespace
