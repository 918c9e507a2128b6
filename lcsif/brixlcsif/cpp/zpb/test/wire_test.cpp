/*
 * Pins the protobuf wire encoding of the brixlcsif messages and checks their parse rules.
 * EveryEncodingRule builds messages that each set a single field through a lambda, then compares
 * their bytes with fixed expectations, one pin per rule. setEveryField fills any message through
 * reflection with non-default values, with three-element arrays or with empty ones. The other
 * tests use it to show that a full PsMeasurements round-trips, that empty arrays parse, and that
 * clearing any single scalar makes the parse fail.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <string>

#include "Brixlcsif.pb.h"

namespace {

namespace pb = generated::zpb::brixlcsif;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Turns byte values into a std::string, so pins can list bytes above 0x7F without casts to char.
std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// The partial encoding of a message of type M after set(m).
template <class M, class F>
std::string encoded(F set) {
  // The lambda gets the message by reference, so whatever it sets is what gets encoded.
  M m;
  set(m);
  // The partial form is needed because each pin sets only one field, and
  // AnyMissingScalarFailsTheParse shows that a message lacking a scalar is refused on parse.
  return m.SerializePartialAsString();
}

// One expectation: the rule text names the failing pin in the test output.
struct Pin {
  const char* rule;
  std::string actual;
  std::string expected;
};

// One pin per encoding rule; each message holds the one field under test.
TEST(Wire, EveryEncodingRule) {
  using Ps = pb::PsMeasurements;
  // Each entry is evaluated when the array is built, so every message is encoded before any
  // comparison runs.
  const Pin pins[] = {
      {"boolean: varint",
       encoded<Ps>([](Ps& m) { m.set_implementations_fb_main_cell_sttlm_bpositioningstagearmed(true); }),
       bytes({0xE0, 0x01, 0x01})},
      {"uint16_t: uint32 varint",
       encoded<pb::SaMeasurements_fast>([](auto& m) { m.set_implementations_fb_main_cell_sttlm_nstatusptp(300); }),
       bytes({0x48, 0xAC, 0x02})},
      {"int32_t: sfixed32, two's complement",
       encoded<Ps>([](Ps& m) { m.set_implementations_fb_main_cell_sttlm_epsactuatorstate(-2); }),
       bytes({0xC5, 0x01, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"uint32_t: fixed32 little-endian",
       encoded<Ps>([](Ps& m) { m.set_implementations_fb_main_ps_sttlm_nactuatorhealth_0_nallbits(0x01020304u); }),
       bytes({0x45, 0x04, 0x03, 0x02, 0x01})},
      {"uint64_t: fixed64 little-endian", encoded<Ps>([](Ps& m) {
         m.set_implementations_fb_main_ps_sttlm_ltappliedpositiontimestamp(0x0102030405060708u);
       }),
       bytes({0x99, 0x01, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01})},
      {"double array: packed", encoded<Ps>([](Ps& m) {
         m.add_implementations_fb_main_ps_sttlm_lrcurractuatorlength(1.0);
         m.add_implementations_fb_main_ps_sttlm_lrcurractuatorlength(-2.0);
       }),
       bytes({0x0A, 0x10, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0})},
      {"float array: packed",
       encoded<Ps>([](Ps& m) { m.add_implementations_fb_main_ps_sttlm_rtemperaturehexapod(1.0f); }),
       bytes({0xB2, 0x01, 0x04, 0x00, 0x00, 0x80, 0x3F})},
      {"int32_t array: packed sfixed32",
       encoded<Ps>([](Ps& m) { m.add_implementations_fb_main_ps_sttlm_nactuatorfsm_status(-1); }),
       bytes({0x3A, 0x04, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"uint16_t array: packed varints", encoded<Ps>([](Ps& m) {
         m.add_implementations_fb_main_ps_sttlm_nfielddeviceshealth(1);
         m.add_implementations_fb_main_ps_sttlm_nfielddeviceshealth(65535);
       }),
       bytes({0xA2, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0x03})},
      {"boolean array: packed", encoded<Ps>([](Ps& m) {
         m.add_implementations_fb_main_ps_sttlm_stglobalhealth_nallbits(true);
         m.add_implementations_fb_main_ps_sttlm_stglobalhealth_nallbits(false);
       }),
       bytes({0xAA, 0x01, 0x02, 0x01, 0x00})},
      {"empty array: nothing", encoded<pb::SaMeasurements_slow>([](auto& m) {
         // Asking for the mutable array adds no element, so the field is still empty and must add
         // no bytes.
         m.mutable_implementations_fb_main_sa_sttlm_lraccelerationmin();
       }),
       ""},
      {"uint8_t argument: uint32 varint", encoded<pb::PsCmds_RPC_Stop_In>([](auto& m) { m.set_value(200); }),
       bytes({0x08, 0xC8, 0x01})},
      {"enumeration argument: varint", encoded<pb::SaCmds_RPC_SetDegradedMode_In>([](auto& m) {
         m.set_value(true);
         m.set_sub_system(pb::PS);
       }),
       bytes({0x08, 0x01, 0x10, 0x02})},
      {"call: member at the method's position",
       encoded<pb::SaCmds_Call>([](auto& m) { m.mutable_rpc_stop()->set_value(1); }), bytes({0x32, 0x02, 0x08, 0x01})},
  };
  // The rule is streamed after a failure, so one run reports every pin that breaks, not just the
  // first.
  for (const auto& pin : pins) EXPECT_EQ(pin.actual, pin.expected) << pin.rule;
}

// Sets every field of the message to a value other than its default.
void setEveryField(Message& m, bool arrays) {
  const auto* d = m.GetDescriptor();
  const auto* r = m.GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    // Scalars get one value; arrays get three elements, or none when `arrays` is false, which
    // leaves them empty.
    const int n = f->is_repeated() ? (arrays ? 3 : 0) : 1;
    for (int k = 0; k < n; ++k) {
      // Repeated fields take Add calls so their elements accumulate; scalars take a single Set.
      const bool add = f->is_repeated();
      switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_BOOL:
          add ? r->AddBool(&m, f, true) : r->SetBool(&m, f, true);
          break;
        case FieldDescriptor::CPPTYPE_INT32:
          // A scalar at field index i gets -i-1, which is never 0: index 0 gets -1 and index 4
          // gets -5. Array elements get -i-k, so field 2 holds -2, -3, -4.
          add ? r->AddInt32(&m, f, -i - k) : r->SetInt32(&m, f, -i - 1);
          break;
        case FieldDescriptor::CPPTYPE_UINT32:
          // A scalar gets i+1, so it is at least 1 and never the default 0.
          add ? r->AddUInt32(&m, f, i + k) : r->SetUInt32(&m, f, i + 1);
          break;
        case FieldDescriptor::CPPTYPE_UINT64:
          // 2^40 needs more than 32 bits, so truncation to 32 bits would show up as a difference.
          add ? r->AddUInt64(&m, f, 1ull << 40) : r->SetUInt64(&m, f, 1ull << 40);
          break;
        case FieldDescriptor::CPPTYPE_FLOAT:
          // Array elements are 0.5, 1.5 and 2.5, so their order is visible after a round trip.
          add ? r->AddFloat(&m, f, 0.5f + k) : r->SetFloat(&m, f, 0.5f);
          break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
          add ? r->AddDouble(&m, f, -0.25 + k) : r->SetDouble(&m, f, -0.25);
          break;
        default:
          // FAIL() returns from this function, so the first field of any other type stops the fill
          // and fails the test.
          FAIL() << "unexpected field type of " << f->full_name();
      }
    }
  }
}

// Every scalar and every three-element array is set, so each field's encoding is exercised once.
TEST(Wire, CompletePsMeasurementsRoundTrips) {
  pb::PsMeasurements full;
  setEveryField(full, true);
  pb::PsMeasurements parsed;
  // SerializeAsString is the full, checked form here because the message lacks nothing.
  ASSERT_TRUE(parsed.ParseFromString(full.SerializeAsString()));
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(parsed, full));
}

// With arrays left empty, only the scalars are set. The parse must still succeed, so an empty
// array does not count as missing.
TEST(Wire, EmptyArraysAreValid) {
  pb::PsMeasurements scalarsOnly;
  setEveryField(scalarsOnly, false);
  pb::PsMeasurements parsed;
  EXPECT_TRUE(parsed.ParseFromString(scalarsOnly.SerializeAsString()));
}

// Each pass copies the full message, clears one scalar, and expects the parse of its partial
// encoding to fail.
TEST(Wire, AnyMissingScalarFailsTheParse) {
  pb::PsMeasurements full;
  setEveryField(full, true);
  const auto* d = full.GetDescriptor();
  int scalars = 0;
  for (int i = 0; i < d->field_count(); ++i) {
    if (d->field(i)->is_repeated()) continue;
    ++scalars;
    pb::PsMeasurements lacking = full;
    // Clearing through reflection works for any field index, without a setter name per field.
    lacking.GetReflection()->ClearField(&lacking, d->field(i));
    pb::PsMeasurements parsed;
    EXPECT_FALSE(parsed.ParseFromString(lacking.SerializePartialAsString())) << d->field(i)->name();
  }
  // Pins the number of scalars, so adding or removing a scalar field makes this test fail until
  // the count is updated.
  EXPECT_EQ(scalars, 14);
}

}  // namespace
